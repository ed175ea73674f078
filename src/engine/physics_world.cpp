#include "engine/physics_world.h"

#include <box2d/box2d.h>

#include <algorithm>

#include "platform/object.h"

namespace zt {

namespace {

// Box2D's own b2Rot takes sinf and cosf from the platform; the engine's are the same on
// every build.
b2Transform PoseOf(float x, float y, float degrees) {
  mathf::SinCosPair sc = mathf::SinCos(degrees * kDeg2Rad);
  b2Transform xf;
  xf.p.Set(x, y);
  xf.q.s = sc.sin;
  xf.q.c = sc.cos;
  return xf;
}

// A collider's shape in its own frame, scaled by its object's scale.
struct Geometry {
  b2PolygonShape box;
  b2CircleShape circle;
  bool is_circle = false;
  const b2Shape& shape() const { return is_circle ? static_cast<const b2Shape&>(circle) : box; }

  bool Build(Collider& c) {
    Vector3 scale = c.transform().lossyScale();
    float sx = std::max(std::abs(scale.x), 1e-4f), sy = std::max(std::abs(scale.y), 1e-4f);
    if (auto* bc = dynamic_cast<BoxCollider*>(&c)) {
      box.SetAsBox(std::max(bc->size.x * sx * 0.5f, 1e-3f), std::max(bc->size.y * sy * 0.5f, 1e-3f),
                   b2Vec2(c.offset.x * sx, c.offset.y * sy), 0);
      return true;
    }
    if (auto* cc = dynamic_cast<CircleCollider*>(&c)) {
      is_circle = true;
      circle.m_radius = std::max(cc->radius * std::max(sx, sy), 1e-3f);
      circle.m_p.Set(c.offset.x * sx, c.offset.y * sy);
      return true;
    }
    return false;
  }
};

// The same shape in world space as a box with rounded corners (a circle has no extent),
// for a cheap test that rules out most candidate pairs before Box2D's exact one.
struct Solid {
  b2Vec2 c, ax;  // centre, the box's own +x axis
  float hx = 0, hy = 0, r = 0;

  void Place(const Geometry& g, const b2Transform& xf) {
    if (g.is_circle) {
      c = b2Mul(xf, g.circle.m_p);
      ax.Set(1, 0);
      hx = hy = 0;
      r = g.circle.m_radius;
      return;
    }
    c = b2Mul(xf, g.box.m_centroid);
    ax = xf.q.GetXAxis();
    hx = 0.5f * (g.box.m_vertices[1].x - g.box.m_vertices[0].x);
    hy = 0.5f * (g.box.m_vertices[2].y - g.box.m_vertices[1].y);
    r = g.box.m_radius;
  }
  float Extent(b2Vec2 n) const {
    return hx * std::abs(ax.x * n.x + ax.y * n.y) + hy * std::abs(ax.x * n.y - ax.y * n.x);
  }
};

// Whether two boxes meet, with the same slack as Apart: a cheaper first test.
bool BoxesMeet(const b2AABB& a, const b2AABB& b) {
  constexpr float kSlack = 1e-4f;
  return a.lowerBound.x <= b.upperBound.x + kSlack && b.lowerBound.x <= a.upperBound.x + kSlack &&
         a.lowerBound.y <= b.upperBound.y + kSlack && b.lowerBound.y <= a.upperBound.y + kSlack;
}

// Whether some axis of either box separates them by more than their radii: then they
// are certainly apart. Otherwise Box2D decides.
bool Apart(const Solid& a, const Solid& b) {
  b2Vec2 d = b.c - a.c;
  float reach = a.r + b.r + 1e-4f;
  const b2Vec2 axes[4] = {a.ax, b2Vec2(-a.ax.y, a.ax.x), b.ax, b2Vec2(-b.ax.y, b.ax.x)};
  for (const b2Vec2& n : axes)
    if (std::abs(d.x * n.x + d.y * n.y) - a.Extent(n) - b.Extent(n) > reach) return true;
  return false;
}

}  // namespace

struct PhysicsWorld::Body {
  Collider* collider = nullptr;
  Geometry geometry;
  b2Transform xf;
  Solid solid;
  Vector2 pos{};
  float angle = 0;  // degrees, as the transform gave it
  bool posed = false;
  bool built = false;  // the shape is taken at the first enabling, as the object is then
  int proxy = -1;      // in the tree while enabled
  int dirty_slot = -1;  // its place in dirty_ while its transform moved since the last step
  uint64_t moved_step = 0;  // the step that last moved it
  b2AABB bounds;    // tight, at the pose

  const b2AABB& Bounds() const { return bounds; }
  // Takes the transform's pose; whether it changed.
  bool Pose() {
    Vector3 p = collider->transform().position();
    float a = collider->transform().angle();
    if (posed && p.x == pos.x && p.y == pos.y && a == angle) return false;
    posed = true;
    pos = {p.x, p.y};
    angle = a;
    xf = PoseOf(p.x, p.y, a);
    solid.Place(geometry, xf);
    geometry.shape().ComputeAABB(&bounds, xf, 0);
    return true;
  }
};

// A mover keeps the colliders near it: one tree query over a box a little larger than
// itself serves the next several steps, while it stays inside that box. Colliders that
// come into the box meanwhile (enabled or moved there) are added as they do.
struct PhysicsWorld::Mover {
  static constexpr float kMargin = 1.0f;  // the car covers at most 0.2 a step
  Collider* collider = nullptr;
  Geometry geometry;
  bool enabled = false;
  bool near_valid = false;
  b2AABB reach;             // the box `near` was gathered over
  std::vector<Body*> near;  // every collider whose box met `reach`, gathered or since
  std::vector<Collider*> touching;  // what it overlapped at the last step

  void Notice(Body& b) {
    if (near_valid && b2TestOverlap(reach, b.bounds) && std::find(near.begin(), near.end(), &b) == near.end())
      near.push_back(&b);
  }
};

PhysicsWorld::PhysicsWorld() : tree_(std::make_unique<b2DynamicTree>()) {
  entries_.reserve(64);
  dirty_.reserve(256);
}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld::Mover* PhysicsWorld::MoverOf(const Collider& c) const {
  for (auto& m : movers_)
    if (m->collider == &c) return m.get();
  return nullptr;
}

PhysicsWorld::Body* PhysicsWorld::BodyOf(const Collider& c) const {
  return c.serial() < bodies_.size() ? bodies_[c.serial()].get() : nullptr;
}

void PhysicsWorld::Enable(Collider& c) {
  if (c.moving) {
    Mover* m = MoverOf(c);
    if (!m) {
      auto made = std::make_unique<Mover>();
      made->collider = &c;
      made->touching.reserve(16);
      made->near.reserve(128);  // a crowded stretch of road has a few dozen
      if (!made->geometry.Build(c)) return;
      m = made.get();
      movers_.push_back(std::move(made));
    }
    // Whatever it overlaps when it comes back is a new entry.
    m->enabled = true;
    m->near_valid = false;
    m->touching.clear();
    return;
  }
  Reserve(c);
  Body& b = *BodyOf(c);
  if (!b.built) {
    if (!b.geometry.Build(c)) return;
    b.built = true;
  }
  if (b.proxy >= 0) {
    Sync(b);
    return;
  }
  b.Pose();
  b.proxy = tree_->CreateProxy(b.Bounds(), &b);
  for (auto& m : movers_) m->Notice(b);
}

void PhysicsWorld::Reserve(Collider& c) {
  if (c.moving || BodyOf(c)) return;
  if (c.serial() >= bodies_.size()) bodies_.resize(c.serial() + 1);
  auto& body = bodies_[c.serial()];
  body = std::make_unique<Body>();
  body->collider = &c;
}

void PhysicsWorld::Forget(Collider& other) {
  for (auto& m : movers_) std::erase(m->touching, &other);
}

void PhysicsWorld::Disable(Collider& c) {
  if (c.moving) {
    if (Mover* m = MoverOf(c)) {
      m->enabled = false;
      m->touching.clear();
    }
    return;
  }
  Body* b = BodyOf(c);
  if (!b) return;
  if (b->proxy >= 0) {
    tree_->DestroyProxy(b->proxy);
    b->proxy = -1;
  }
  Forget(c);
  if (b->dirty_slot >= 0) {
    dirty_[static_cast<size_t>(b->dirty_slot)] = nullptr;
    b->dirty_slot = -1;
  }
}

void PhysicsWorld::Remove(Collider& c) {
  Disable(c);
  if (c.moving) {
    std::erase_if(movers_, [&](const std::unique_ptr<Mover>& m) { return m->collider == &c; });
  } else if (Body* b = BodyOf(c)) {
    for (auto& m : movers_) std::erase(m->near, b);
    bodies_[c.serial()].reset();
  }
  std::erase_if(entries_, [&](auto& e) { return e.first == &c || e.second == &c; });
}

void PhysicsWorld::MarkDirty(Collider& c) {
  if (c.moving) return;
  // A disabled collider is posed afresh when it is enabled again.
  Body* b = BodyOf(c);
  if (!b || b->dirty_slot >= 0 || b->proxy < 0) return;
  b->dirty_slot = static_cast<int>(dirty_.size());
  dirty_.push_back(b);
}

void PhysicsWorld::Sync(Body& b) {
  if (!b.Pose()) return;
  tree_->MoveProxy(b.proxy, b.Bounds(), b2Vec2_zero);
  for (auto& m : movers_) m->Notice(b);
}

void PhysicsWorld::Step(float dt_sec) {
  (void)dt_sec;
  ++steps_;
  for (Body* b : dirty_) {
    if (!b) continue;
    b->dirty_slot = -1;
    if (b->proxy >= 0) {
      Sync(*b);
      b->moved_step = steps_;
    }
  }
  dirty_.clear();
  struct Gather {
    const b2DynamicTree* tree;
    std::vector<Body*>* out;
    bool QueryCallback(int32 proxy) {
      out->push_back(static_cast<Body*>(tree->GetUserData(proxy)));
      return true;
    }
  };
  for (size_t i = 0; i < movers_.size(); ++i) {
    Mover& m = *movers_[i];
    if (!m.enabled) continue;
    const Transform& t = m.collider->transform();
    Vector3 p = t.position();
    const b2Shape& shape = m.geometry.shape();
    b2Transform xf = PoseOf(p.x, p.y, t.angle());
    Solid solid;
    solid.Place(m.geometry, xf);
    b2AABB box;
    shape.ComputeAABB(&box, xf, 0);
    if (!m.near_valid || !m.reach.Contains(box)) {
      m.reach.lowerBound = box.lowerBound - b2Vec2(Mover::kMargin, Mover::kMargin);
      m.reach.upperBound = box.upperBound + b2Vec2(Mover::kMargin, Mover::kMargin);
      m.near.clear();
      Gather g{tree_.get(), &m.near};
      tree_->Query(&g, m.reach);
      m.near_valid = true;
    }
    Collider* self = m.collider;
    overlapping_.clear();
    for (Body* b : m.near) {
      Collider* other = b->collider;
      if (b->proxy < 0 || other == self || !(self->isTrigger || other->isTrigger)) continue;
      if (!BoxesMeet(box, b->bounds) || Apart(solid, b->solid)) continue;
      if (b2TestOverlap(&shape, 0, &b->geometry.shape(), 0, xf, b->xf)) overlapping_.push_back(other);
    }
    for (Collider* other : overlapping_)
      if (std::find(m.touching.begin(), m.touching.end(), other) == m.touching.end())
        entries_.emplace_back(m.collider, other);
    m.touching.swap(overlapping_);
  }
}

void PhysicsWorld::Collect(Vector2 lo, Vector2 hi, std::string_view tag, std::vector<Shape>& out) const {
  struct Cb {
    const b2DynamicTree* tree;
    std::string_view tag;
    std::vector<Shape>* out;
    uint64_t now;
    bool QueryCallback(int32 proxy) {
      auto* b = static_cast<const Body*>(tree->GetUserData(proxy));
      Collider* c = b->collider;
      const GameObject& o = c->gameObject();
      if (!o.CompareTag(tag)) return true;
      bool moving = c->moving || (b->moved_step != 0 && now - b->moved_step <= 2);
      const Solid& d = b->solid;
      out->push_back({{d.c.x, d.c.y}, {d.ax.x, d.ax.y}, d.hx, d.hy, d.r, moving});
      return true;
    }
  } cb{tree_.get(), tag, &out, steps_};
  b2AABB box;
  box.lowerBound.Set(lo.x, lo.y);
  box.upperBound.Set(hi.x, hi.y);
  tree_->Query(&cb, box);
}

}  // namespace zt
