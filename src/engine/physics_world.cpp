#include "engine/physics_world.h"

#include <box2d/box2d.h>

#include <algorithm>

#include "platform/object.h"

namespace zt {

namespace {
Collider* ColliderOf(b2Fixture* f) { return reinterpret_cast<Collider*>(f->GetBody()->GetUserData().pointer); }
}  // namespace

struct PhysicsWorld::Mover {
  Collider* collider = nullptr;
  b2PolygonShape box;
  b2CircleShape circle;
  bool is_circle = false;
  bool enabled = false;
  std::vector<Collider*> touching;  // what it overlapped at the last step
  const b2Shape& shape() const { return is_circle ? static_cast<const b2Shape&>(circle) : box; }
};

class PhysicsWorld::Listener : public b2ContactListener {
 public:
  explicit Listener(PhysicsWorld& w) : world_(w) {}
  // Box2D forbids changing the world here: collect now, act after the step.
  void BeginContact(b2Contact* contact) override {
    Collider* a = ColliderOf(contact->GetFixtureA());
    Collider* b = ColliderOf(contact->GetFixtureB());
    if (a && b && (a->isTrigger || b->isTrigger)) world_.entries_.emplace_back(a, b);
  }

 private:
  PhysicsWorld& world_;
};

PhysicsWorld::PhysicsWorld()
    : world_(std::make_unique<b2World>(b2Vec2(0, 0))), listener_(std::make_unique<Listener>(*this)) {
  world_->SetContactListener(listener_.get());
  world_->SetAllowSleeping(false);
  world_->SetAutoClearForces(false);
  entries_.reserve(64);
  dirty_.reserve(256);
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::Enable(Collider& c) {
  if (c.moving) {
    if (!c.body) {
      auto m = std::make_unique<Mover>();
      m->collider = &c;
      m->touching.reserve(16);
      Vector3 scale = c.transform().lossyScale();
      float sx = std::max(std::abs(scale.x), 1e-4f), sy = std::max(std::abs(scale.y), 1e-4f);
      if (auto* bc = dynamic_cast<BoxCollider*>(&c)) {
        m->box.SetAsBox(std::max(bc->size.x * sx * 0.5f, 1e-3f), std::max(bc->size.y * sy * 0.5f, 1e-3f),
                        b2Vec2(c.offset.x * sx, c.offset.y * sy), 0);
      } else if (auto* cc = dynamic_cast<CircleCollider*>(&c)) {
        m->is_circle = true;
        m->circle.m_radius = std::max(cc->radius * std::max(sx, sy), 1e-3f);
        m->circle.m_p.Set(c.offset.x * sx, c.offset.y * sy);
      } else {
        return;
      }
      c.body = m.get();
      movers_.push_back(std::move(m));
    }
    // Whatever it overlaps when it comes back is a new entry.
    auto* m = static_cast<Mover*>(c.body);
    m->enabled = true;
    m->touching.clear();
    return;
  }
  if (!c.body) {
    b2BodyDef def;
    def.type = c.moving ? b2_dynamicBody : b2_staticBody;
    def.gravityScale = 0;
    def.fixedRotation = true;
    def.allowSleep = false;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&c);
    b2Body* body = world_->CreateBody(&def);
    Vector3 scale = c.transform().lossyScale();
    float sx = std::max(std::abs(scale.x), 1e-4f), sy = std::max(std::abs(scale.y), 1e-4f);
    b2FixtureDef fd;
    fd.isSensor = c.isTrigger;
    fd.density = 1;
    b2PolygonShape box;
    b2CircleShape circle;
    if (auto* bc = dynamic_cast<BoxCollider*>(&c)) {
      box.SetAsBox(std::max(bc->size.x * sx * 0.5f, 1e-3f), std::max(bc->size.y * sy * 0.5f, 1e-3f),
                   b2Vec2(c.offset.x * sx, c.offset.y * sy), 0);
      fd.shape = &box;
    } else if (auto* cc = dynamic_cast<CircleCollider*>(&c)) {
      circle.m_radius = std::max(cc->radius * std::max(sx, sy), 1e-3f);
      circle.m_p.Set(c.offset.x * sx, c.offset.y * sy);
      fd.shape = &circle;
    } else {
      world_->DestroyBody(body);
      return;
    }
    body->CreateFixture(&fd);
    c.body = body;
  }
  auto* body = static_cast<b2Body*>(c.body);
  Sync(c);
  body->SetEnabled(true);
}

void PhysicsWorld::Forget(Collider& other) {
  for (auto& m : movers_) std::erase(m->touching, &other);
}

void PhysicsWorld::Disable(Collider& c) {
  if (c.moving) {
    if (auto* m = static_cast<Mover*>(c.body)) {
      m->enabled = false;
      m->touching.clear();
    }
    return;
  }
  if (c.body) static_cast<b2Body*>(c.body)->SetEnabled(false);
  Forget(c);
  if (c.index >= 0) {
    dirty_[static_cast<size_t>(c.index)] = nullptr;
    c.index = -1;
  }
}

void PhysicsWorld::Remove(Collider& c) {
  Disable(c);
  if (c.moving) {
    std::erase_if(movers_, [&](const std::unique_ptr<Mover>& m) { return m->collider == &c; });
  } else if (c.body) {
    world_->DestroyBody(static_cast<b2Body*>(c.body));
  }
  c.body = nullptr;
  std::erase_if(entries_, [&](auto& e) { return e.first == &c || e.second == &c; });
}

void PhysicsWorld::MarkDirty(Collider& c) {
  if (c.index >= 0 || !c.body || c.moving) return;
  c.index = static_cast<int>(dirty_.size());
  dirty_.push_back(&c);
}

void PhysicsWorld::Sync(Collider& c) {
  auto* body = static_cast<b2Body*>(c.body);
  Vector3 p = c.transform().position();
  float a = c.transform().angle() * kDeg2Rad;
  const b2Transform& xf = body->GetTransform();
  if (xf.p.x != p.x || xf.p.y != p.y || std::abs(xf.q.GetAngle() - a) > 1e-6f) body->SetTransform(b2Vec2(p.x, p.y), a);
}

void PhysicsWorld::Step(float dt_sec) {
  ++steps_;
  for (Collider* c : dirty_) {
    if (!c) continue;
    c->index = -1;
    if (c->body && static_cast<b2Body*>(c->body)->IsEnabled()) {
      Sync(*c);
      c->moved_step = steps_;
    }
  }
  dirty_.clear();
  (void)dt_sec;
  // Nothing in the tree moves by itself, so Box2D has nothing to step: the movers ask it.
  struct Query : b2QueryCallback {
    const b2Shape* shape;
    b2Transform xf;
    Collider* self;
    std::vector<Collider*>* out;
    bool ReportFixture(b2Fixture* f) override {
      Collider* other = ColliderOf(f);
      if (other && other != self && (self->isTrigger || other->isTrigger) &&
          b2TestOverlap(shape, 0, f->GetShape(), 0, xf, f->GetBody()->GetTransform()))
        out->push_back(other);
      return true;
    }
  };
  for (size_t i = 0; i < movers_.size(); ++i) {
    Mover& m = *movers_[i];
    if (!m.enabled) continue;
    Vector3 p = m.collider->transform().position();
    Query q;
    q.shape = &m.shape();
    q.xf.Set(b2Vec2(p.x, p.y), m.collider->transform().angle() * kDeg2Rad);
    q.self = m.collider;
    overlapping_.clear();
    q.out = &overlapping_;
    b2AABB box;
    q.shape->ComputeAABB(&box, q.xf, 0);
    world_->QueryAABB(&q, box);
    for (Collider* other : overlapping_)
      if (std::find(m.touching.begin(), m.touching.end(), other) == m.touching.end())
        entries_.emplace_back(m.collider, other);
    m.touching.swap(overlapping_);
  }
}

namespace {
class RayCallback : public b2RayCastCallback {
 public:
  explicit RayCallback(std::string_view tag) : tag_(tag) {}
  float ReportFixture(b2Fixture* f, const b2Vec2&, const b2Vec2&, float fraction) override {
    Collider* c = ColliderOf(f);
    if (!c || !c->gameObject().CompareTag(tag_)) return -1;
    hit = c;
    best = fraction;
    return fraction;
  }
  Collider* hit = nullptr;
  float best = 1;

 private:
  std::string_view tag_;
};

class OverlapCallback : public b2QueryCallback {
 public:
  OverlapCallback(std::string_view tag, const b2CircleShape& shape) : tag_(tag), shape_(shape) {}
  bool ReportFixture(b2Fixture* f) override {
    Collider* c = ColliderOf(f);
    if (!c || !c->gameObject().CompareTag(tag_)) return true;
    b2Transform id;
    id.SetIdentity();
    if (b2TestOverlap(&shape_, 0, f->GetShape(), 0, id, f->GetBody()->GetTransform())) {
      found = true;
      return false;
    }
    return true;
  }
  bool found = false;

 private:
  std::string_view tag_;
  const b2CircleShape& shape_;
};
}  // namespace

RayHit PhysicsWorld::Raycast(Vector2 from, Vector2 direction, float max_dist, std::string_view tag) const {
  float len = std::sqrt(direction.x * direction.x + direction.y * direction.y);
  if (len <= 0 || max_dist <= 0) return {};
  b2Vec2 p1(from.x, from.y), p2(from.x + direction.x / len * max_dist, from.y + direction.y / len * max_dist);
  RayCallback cb(tag);
  world_->RayCast(&cb, p1, p2);
  if (!cb.hit) return {};
  return {cb.hit, cb.best * max_dist};
}

bool PhysicsWorld::Overlaps(Vector2 center, float radius, std::string_view tag) const {
  b2CircleShape shape;
  shape.m_radius = radius;
  shape.m_p.Set(center.x, center.y);
  b2AABB box;
  box.lowerBound.Set(center.x - radius, center.y - radius);
  box.upperBound.Set(center.x + radius, center.y + radius);
  OverlapCallback cb(tag, shape);
  world_->QueryAABB(&cb, box);
  return cb.found;
}

void PhysicsWorld::Collect(Vector2 lo, Vector2 hi, std::string_view tag, std::vector<Shape>& out) const {
  struct Cb : b2QueryCallback {
    std::string_view tag;
    std::vector<Shape>* out;
    uint64_t now;
    bool ReportFixture(b2Fixture* f) override {
      Collider* c = ColliderOf(f);
      if (!c || !c->gameObject().CompareTag(tag)) return true;
      const b2Transform& xf = f->GetBody()->GetTransform();
      bool moving = c->moving || (c->moved_step != 0 && now - c->moved_step <= 2);
      const b2Shape* shape = f->GetShape();
      if (shape->GetType() == b2Shape::e_circle) {
        b2Vec2 p = b2Mul(xf, static_cast<const b2CircleShape*>(shape)->m_p);
        out->push_back({{p.x, p.y}, {1, 0}, 0, 0, shape->m_radius, moving});
      } else if (shape->GetType() == b2Shape::e_polygon) {
        auto* poly = static_cast<const b2PolygonShape*>(shape);
        if (poly->m_count != 4) return true;  // only boxes are made here
        b2Vec2 c0 = b2Mul(xf, poly->m_centroid);
        b2Vec2 ex = poly->m_vertices[1] - poly->m_vertices[0];
        b2Vec2 ey = poly->m_vertices[2] - poly->m_vertices[1];
        float hx = ex.Length() * 0.5f, hy = ey.Length() * 0.5f;
        b2Vec2 ax = b2Mul(xf.q, hx > 0 ? (1.0f / (2 * hx)) * ex : b2Vec2(1, 0));
        out->push_back({{c0.x, c0.y}, {ax.x, ax.y}, hx, hy, poly->m_radius, moving});
      }
      return true;
    }
  } cb;
  cb.tag = tag;
  cb.out = &out;
  cb.now = steps_;
  b2AABB box;
  box.lowerBound.Set(lo.x, lo.y);
  box.upperBound.Set(hi.x, hi.y);
  world_->QueryAABB(&cb, box);
}

size_t PhysicsWorld::bodies() const { return static_cast<size_t>(world_->GetBodyCount()) + movers_.size(); }

}  // namespace zt
