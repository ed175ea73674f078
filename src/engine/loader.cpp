// Scene and template files (JSON) into a dormant scene. Every fault is one LoadError
// naming the file, the object and the field; nothing in a file can crash the loader.
//
// { "settings": {"key": "text"}, "materials": {"wall": {"color": [r,g,b,a]}},
//   "objects": [ { "id": "car", "name": "Car", "tag": "Player", "active": true,
//                  "template": false, "position": [x,y(,z)], "angle": deg, "scale": s|[x,y],
//                  "components": [ {"type": "Controller", "AngleInDegrees": 45, ...} ],
//                  "children": [ ... ],  "prefab": "patches/a.json" } ] }
// A template file holds {"root": { one object }}. Its ids are its own: a reference
// inside it names its own objects first, then the scene's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <unordered_map>

#include "engine/field_values.h"
#include "engine/json_doc.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/scene_file_cache.h"
#include "platform/compat.h"

namespace zt {

namespace {

struct Scope {
  std::string file;
  std::string prefix;  // "" for the scene, "slot/variant/" inside a template instance
  const Scope* outer = nullptr;
};

struct PendingObject {
  GameObject* object;
  const JsonValue* components;  // the entry's list, from the object or its template
  const Scope* scope;
  std::string_view id;  // in its document, then in the loader's id pool
  size_t first_component = 0, count = 0;
};

class Loader {
 public:
  Loader(Scene& scene, std::string assets) : scene_(scene), assets_(std::move(assets)) {}

  /// Serves `rel_path` from memory instead of the assets folder (fuzzing, tests).
  void Provide(const std::string& rel_path, std::string text) { provided_.emplace_back(rel_path, std::move(text)); }


  void LoadFile(const std::string& rel_path) {
    const JsonValue& doc = Parse(rel_path);
    scopes_.push_back(std::make_unique<Scope>(Scope{rel_path, "", nullptr}));
    const Scope* scope = scopes_.back().get();
    if (!doc.is_object()) Fail(rel_path, "", "", "the file must hold a JSON object");
    for (const JsonMember& m : doc.members())
      if (m.key != "objects" && m.key != "materials" && m.key != "settings")
        Fail(rel_path, "", "", "unknown key '" + Str(m.key) + "' (expected objects, materials, settings)");
    if (const JsonValue* s = doc.Find("settings")) {
      if (!s->is_object()) Fail(rel_path, "", "settings", "must be an object of texts");
      for (const JsonMember& m : s->members()) {
        if (!m.value.is_string()) Fail(rel_path, "", "settings." + Str(m.key), "must be a text");
        scene_.settings()[Str(m.key)] = Str(m.value.text());
      }
    }
    if (const JsonValue* mats = doc.Find("materials")) {
      if (!mats->is_object()) Fail(rel_path, "", "materials", "must be an object");
      for (const JsonMember& m : mats->members()) {
        std::string name = Str(m.key);
        if (!m.value.is_object()) Fail(rel_path, "", "materials." + name, "must be an object");
        Material& mat = scene_.AddMaterial(name);
        for (const JsonMember& c : m.value.members()) {
          if (c.key != "color") Fail(rel_path, "", "materials." + name + "." + Str(c.key), "unknown key");
          mat.color = ReadColor(c.value, rel_path, "", "materials." + name + ".color");
        }
      }
    }
    const JsonValue* objs = doc.Find("objects");
    if (!objs) Fail(rel_path, "", "", "no 'objects' list");
    if (!objs->is_array()) Fail(rel_path, "", "objects", "must be a list");
    for (const JsonValue& o : objs->elements()) Build(o, nullptr, *scope, 0);
    // Components are all constructed before any value is applied, so references
    // can name a component on any object.
    for (auto& p : pending_) AddComponents(p);
    for (auto& p : pending_) ApplyValues(p);
    ReleaseDocuments();
    for (auto* t : templates_) scene_.MakeTemplate(*t);
    for (auto& [obj, n] : pools_) {
      bool is_template = false;
      for (auto* t : templates_) is_template |= t == obj;
      if (!is_template) Fail(rel_path, "", "pool", "only a template object can have a pool");
      scene_.PoolTemplate(*obj, n);
    }
    // What the game relies on without testing for it is checked here, once, so a
    // scene that lacks it is refused instead of crashing later.
    scene_.Prepare();
    for (auto& p : pending_) CheckRequirements(p);
  }

  void CheckRequirements(const PendingObject& p) {
    auto& all = p.object->components();
    size_t count = p.count;
    for (size_t i = p.first_component; i < p.first_component + count && i < all.size(); ++i) {
      Component& comp = *all[i];
      const TypeInfo& info = comp.type();
      for (const FieldInfo& f : info.fields) {
        if (!f.required) continue;
        std::string field = info.name + "." + f.name;
        const TypeInfo* need = f.needs ? f.needs() : nullptr;
        auto carries = [&](GameObject* o) {
          if (!o) Fail(p.scope->file, p.id, field, "must be set");
          if (need && !o->GetComponent(*need))
            Fail(p.scope->file, p.id, field, "object '" + o->name() + "' has no " + need->name + " component");
        };
        void* slot = f.addr(comp);
        switch (f.kind) {
          case FieldKind::Object: carries(*static_cast<GameObject**>(slot)); break;
          case FieldKind::TransformRef: {
            Transform* t = *static_cast<Transform**>(slot);
            carries(t ? &t->gameObject() : nullptr);
            break;
          }
          case FieldKind::ComponentRef:
            if (!f.read_ref(slot)) Fail(p.scope->file, p.id, field, "must be set");
            break;
          case FieldKind::MaterialRef:
            if (!*static_cast<Material**>(slot)) Fail(p.scope->file, p.id, field, "must be set");
            break;
          case FieldKind::SpriteRef:
            if (!*static_cast<Sprite*>(slot)) Fail(p.scope->file, p.id, field, "must be set");
            break;
          case FieldKind::ObjectList: {
            auto& list = *static_cast<std::vector<GameObject*>*>(slot);
            if (list.empty()) Fail(p.scope->file, p.id, field, "must list at least one object");
            for (GameObject* o : list) carries(o);
            break;
          }
          case FieldKind::ColorList:
            if (static_cast<std::vector<Color>*>(slot)->empty())
              Fail(p.scope->file, p.id, field, "must list at least one colour");
            break;
          default: break;
        }
      }
      if (info.check) {
        std::string fault = info.check(comp);
        if (!fault.empty()) Fail(p.scope->file, p.id, info.name, fault);
      }
    }
  }

 private:
  [[noreturn]] static void Fail(std::string_view file, std::string_view object, std::string_view field,
                                const std::string& what) {
    FailLoad(file, object, field, what);
  }

  static std::string Str(std::string_view s) { return std::string(s); }

  // An id's key, prefix and id in one, kept in the loader's arena.
  std::string_view Key(std::string_view prefix, std::string_view id) {
    char* at = static_cast<char*>(arena_.allocate(prefix.size() + id.size(), 1));
    std::copy(prefix.begin(), prefix.end(), at);
    std::copy(id.begin(), id.end(), at + prefix.size());
    return {at, prefix.size() + id.size()};
  }

  // The documents go once every value is applied, so what is built after them (the
  // find index, pooled clones, the first frame) reuses their memory instead of
  // touching fresh pages. The ids that later messages name are kept.
  void ReleaseDocuments() {
    size_t total = 0;
    for (const PendingObject& p : pending_) total += p.id.size();
    id_pool_.reserve(total);  // no growth below, so the views stay valid
    for (PendingObject& p : pending_) {
      size_t at = id_pool_.size();
      id_pool_.append(p.id);
      p.id = std::string_view(id_pool_.data() + at, p.id.size());
      p.components = nullptr;
    }
    docs_.clear();
    provided_.clear();
  }

  /// The parsed file, read once. A file that cannot be read is the fault of the scene
  /// itself, or, when `instance` is given, of the field 'prefab' of that object.
  const JsonValue& Parse(const std::string& rel_path, const Scope* scope = nullptr, std::string_view instance = {}) {
    for (auto& [p, d] : docs_)
      if (p == rel_path) return d->root();
    SceneFileCache* cache = scene_.runtime().options().scene_files.get();
    if (auto kept = cache ? cache->Find(rel_path) : nullptr) {
      docs_.emplace_back(rel_path, std::move(kept));
      return docs_.back().second->root();
    }
    std::string text;
    bool found = false;
    for (auto& [p, t] : provided_)
      if (p == rel_path) {
        text = t;
        found = true;
      }
    if (!found) {
      std::string full = assets_ + "/" + rel_path;
      switch (ReadAsset(full, text)) {
        case Read::kOk: break;
        // A folder opens as a stream of nothing: name it rather than call it bad JSON.
        case Read::kFolder:
          if (scope) Fail(scope->file, instance, "prefab", "'" + rel_path + "' is a folder, not a template file");
          Fail(rel_path, "", "", "is a folder, not a file (looked at " + full + ")");
        case Read::kMissing:
          if (scope) Fail(scope->file, instance, "prefab", "no template file '" + rel_path + "' in the assets folder");
          Fail(rel_path, "", "", "cannot be read (looked at " + full + ")");
        case Read::kNotRegular:
          if (scope) Fail(scope->file, instance, "prefab", "'" + rel_path + "' is not a regular file");
          Fail(rel_path, "", "", "is not a regular file (looked at " + full + ")");
        case Read::kTooBig:
          if (scope) Fail(scope->file, instance, "prefab", "'" + rel_path + "' is larger than 8 MB");
          Fail(rel_path, "", "", "is larger than 8 MB, too large for a scene or template file");
      }
    }
    try {
      docs_.emplace_back(rel_path, std::make_shared<const JsonDoc>(std::move(text)));
    } catch (const JsonError& e) {
      Fail(rel_path, "", "", e.what());
    }
    if (cache && !found) cache->Keep(rel_path, docs_.back().second);
    return docs_.back().second->root();
  }

  enum class Read { kOk, kFolder, kMissing, kNotRegular, kTooBig };
  // Far above any scene or template the game has; a file past it is not one of ours.
  static constexpr off_t kMaxFileBytes = 8 << 20;

  // One open, one size query and one read: start-up reads a file per template. Only a
  // regular file is read (a pipe would wait forever, /dev/zero never ends), and opening
  // does not wait for a pipe's writer.
  static Read ReadAsset(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      std::error_code ec;
      return std::filesystem::is_directory(path, ec) ? Read::kFolder : Read::kMissing;
    }
    struct stat st {};
    Read kind = Read::kOk;
    if (::fstat(fd, &st) != 0) kind = Read::kMissing;
    else if (S_ISDIR(st.st_mode)) kind = Read::kFolder;
    else if (!S_ISREG(st.st_mode)) kind = Read::kNotRegular;
    else if (st.st_size > kMaxFileBytes) kind = Read::kTooBig;
    if (kind != Read::kOk) {
      ::close(fd);
      return kind;
    }
    // A file that grows while it is read is read no further than the limit.
    out.resize(static_cast<size_t>(st.st_size) + 1);
    size_t used = 0;
    while (used < out.size()) {
      ssize_t n = ::read(fd, out.data() + used, out.size() - used);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      used += static_cast<size_t>(n);
      if (used == out.size() && out.size() <= static_cast<size_t>(kMaxFileBytes)) out.resize(out.size() * 2);
    }
    ::close(fd);
    if (used > static_cast<size_t>(kMaxFileBytes)) return Read::kTooBig;
    out.resize(used);
    return Read::kOk;
  }

  // What an object entry may hold.
  enum Key { kId, kName, kTag, kActive, kTemplate, kPool, kPosition, kAngle, kScale, kComponents, kChildren, kPrefab, kKeys };
  static constexpr std::string_view kKeyNames[kKeys] = {"id",       "name",  "tag",   "active",     "template", "pool",
                                                        "position", "angle", "scale", "components", "children", "prefab"};
  using Entry = std::array<const JsonValue*, kKeys>;

  // The entry's values by key, in one pass; returns the first key it does not know.
  static const JsonMember* SplitEntry(const JsonValue& node, Entry& out) {
    const JsonMember* unknown = nullptr;
    for (const JsonMember& m : node.members()) {
      int k = 0;
      while (k < kKeys && m.key != kKeyNames[k]) ++k;
      if (k < kKeys) out[static_cast<size_t>(k)] = &m.value;
      else if (!unknown) unknown = &m;
    }
    return unknown;
  }

  void Build(const JsonValue& node, Transform* parent, const Scope& scope, int depth) {
    if (depth > 64) Fail(scope.file, "", "children", "objects nested deeper than 64 levels");
    if (!node.is_object()) Fail(scope.file, "", "objects", "every object must be a JSON object");
    Entry own{};
    const JsonMember* unknown = SplitEntry(node, own);
    const JsonValue* id_value = own[kId];
    if (!id_value || !id_value->is_string() || id_value->text().empty())
      Fail(scope.file, "", "id", "every object needs a non-empty text id");
    std::string_view id = id_value->text();
    if (unknown) Fail(scope.file, id, unknown->key, "unknown key");
    // An instance's own values win over its template's.
    Entry fields = own, templ{};
    const Scope* inner = &scope;
    if (const JsonValue* prefab = own[kPrefab]) {
      if (!prefab->is_string()) Fail(scope.file, id, "prefab", "must be a file name");
      std::string path = Str(prefab->text());
      if (path.find("..") != std::string::npos || (!path.empty() && path[0] == '/'))
        Fail(scope.file, id, "prefab", "must be a path inside the assets folder");
      for (const Scope* s = &scope; s; s = s->outer)
        if (s->file == path) Fail(scope.file, id, "prefab", "template '" + path + "' includes itself");
      const JsonValue& doc = Parse(path, &scope, id);
      const JsonValue* root = doc.Find("root");
      if (!root || !root->is_object() || doc.size() != 1)
        Fail(path, "", "", "a template file must hold exactly {\"root\": {object}}");
      SplitEntry(*root, templ);
      if (templ[kPrefab]) Fail(path, "", "prefab", "a template's root cannot itself be a template");
      scopes_.push_back(std::make_unique<Scope>(Scope{path, Str(scope.prefix).append(id).append("/"), &scope}));
      inner = scopes_.back().get();
      for (size_t k = 0; k < kKeys; ++k)
        if (!fields[k]) fields[k] = templ[k];
    }
    std::string name(id);
    if (auto* n = fields[kName]) {
      if (!n->is_string()) Fail(scope.file, id, "name", "must be a text");
      name = Str(n->text());
    }
    auto [slot, fresh] = ids_.try_emplace(Key(scope.prefix, id), nullptr);
    if (!fresh) Fail(scope.file, id, "id", "is used twice");
    GameObject& obj = scene_.CreateObject(std::move(name), parent);
    slot->second = &obj;
    // Inside its template the root also answers to the template's own id.
    if (const JsonValue* root_id = templ[kId]; root_id && root_id->is_string())
      ids_.emplace(Key(inner->prefix, root_id->text()), &obj);
    if (auto* t = fields[kTag]) {
      if (!t->is_string()) Fail(scope.file, id, "tag", "must be a text");
      obj.SetTag(Str(t->text()));
    }
    if (auto* a = fields[kActive]) {
      if (!a->is_bool()) Fail(scope.file, id, "active", "must be true or false");
      obj.SetActive(a->as_bool());
    }
    if (auto* t = fields[kTemplate]) {
      if (!t->is_bool()) Fail(scope.file, id, "template", "must be true or false");
      if (t->as_bool()) {
        if (parent) Fail(scope.file, id, "template", "only a top-level object can be a template");
        templates_.push_back(&obj);
      }
    }
    if (auto* n = fields[kPool]) {
      // Clones of a template made ready at load, so cloning during a run allocates nothing.
      if (!n->is_integer() || n->as_int64() < 0 || n->as_int64() > 64)
        Fail(scope.file, id, "pool", "must be a whole number from 0 to 64");
      pools_.emplace_back(&obj, static_cast<int>(n->as_int64()));
    }
    if (auto* p = fields[kPosition]) obj.transform().SetLocalPosition(ReadVec3(*p, scope.file, id, "position"));
    if (auto* a = fields[kAngle]) obj.transform().SetLocalAngle(static_cast<float>(ReadNumber(*a, scope.file, id, "angle")));
    if (auto* s = fields[kScale]) {
      if (s->is_number()) {
        float k = static_cast<float>(ReadNumber(*s, scope.file, id, "scale"));
        obj.transform().SetLocalScale({k, k, 1});
      } else {
        Vector3 v = ReadVec3(*s, scope.file, id, "scale");
        obj.transform().SetLocalScale({v.x, v.y, 1});
      }
    }
    // Components come from the template; an instance may add its own. So do children.
    if (templ[kComponents]) pending_.push_back({&obj, templ[kComponents], inner, id});
    if (own[kComponents]) pending_.push_back({&obj, own[kComponents], &scope, id});
    if (templ[kChildren]) BuildChildren(*templ[kChildren], obj, *inner, depth, id);
    if (own[kChildren]) BuildChildren(*own[kChildren], obj, scope, depth, id);
  }

  void BuildChildren(const JsonValue& list, GameObject& obj, const Scope& scope, int depth, std::string_view id) {
    if (!list.is_array()) Fail(scope.file, id, "children", "must be a list");
    for (const JsonValue& c : list.elements()) Build(c, &obj.transform(), scope, depth + 1);
  }

  void AddComponents(PendingObject& p) {
    const JsonValue& comps = *p.components;
    p.first_component = p.object->components().size();
    p.count = comps.size();
    if (!comps.is_array()) Fail(p.scope->file, p.id, "components", "must be a list");
    for (const JsonValue& c : comps.elements()) {
      const JsonValue* type = c.Find("type");
      if (!type || !type->is_string()) Fail(p.scope->file, p.id, "components", "every component needs a text 'type'");
      const TypeInfo* info = scene_.runtime().registry().Find(type->text());
      if (!info) Fail(p.scope->file, p.id, "type", "unknown component '" + Str(type->text()) + "'");
      p.object->AddComponent(*info);
    }
  }

  // A pending object's place: its ids name objects of its own scope first, then of
  // the scopes around it.
  class Place : public ValuePlace {
   public:
    Place(Loader& loader, const PendingObject& p)
        : ValuePlace(loader.scene_, p.scope->file, p.id), loader_(loader), scope_(*p.scope) {}
    GameObject* Resolve(const JsonValue& id, const std::string& field) const override {
      return loader_.Resolve(id, scope_, object, field);
    }

   private:
    Loader& loader_;
    const Scope& scope_;
  };

  void ApplyValues(const PendingObject& p) {
    Place at(*this, p);
    const JsonValue& comps = *p.components;
    auto& all = p.object->components();
    size_t first = p.first_component, count = comps.size();
    for (size_t i = 0; i < count; ++i) {
      Component& comp = *all[first + i];
      const JsonValue& c = comps[i];
      const TypeInfo& info = comp.type();
      for (const JsonMember& m : c.members()) {
        if (m.key == "type") continue;
        // The field's name for messages, in a buffer kept from value to value.
        field_.assign(info.name).append(".").append(m.key);
        const FieldInfo* f = info.FindField(m.key);
        if (!f) Fail(p.scope->file, p.id, field_, "unknown field of " + info.name);
        ApplyFieldValue(*f, comp, m.value, at, field_);
      }
    }
  }

  GameObject* Resolve(const JsonValue& v, const Scope& scope, std::string_view obj, const std::string& field) {
    if (v.is_null()) return nullptr;
    if (!v.is_string()) Fail(scope.file, obj, field, "must be the id of an object (a text) or null");
    for (const Scope* s = &scope; s; s = s->outer) {
      key_.assign(s->prefix).append(v.text());
      auto it = ids_.find(key_);
      if (it != ids_.end()) return it->second;
    }
    Fail(scope.file, obj, field, "no object with id '" + Str(v.text()) + "'");
  }

  Scene& scene_;
  std::string assets_;
  std::vector<std::pair<std::string, std::shared_ptr<const JsonDoc>>> docs_;
  std::string field_, key_;  // scratch for a field's name and an id's key
  std::string id_pool_;
  std::vector<std::pair<std::string, std::string>> provided_;
  std::vector<std::unique_ptr<Scope>> scopes_;
  // A thousand objects and more: their keys and the map's nodes come from one arena.
  pmr::monotonic_buffer_resource arena_{64 * 1024};
  pmr::unordered_map<std::string_view, GameObject*> ids_{&arena_};
  std::vector<PendingObject> pending_;
  std::vector<GameObject*> templates_;
  std::vector<std::pair<GameObject*, int>> pools_;
};

}  // namespace

void LoadSceneFile(Scene& scene, const std::string& rel_path) {
  Loader loader(scene, scene.runtime().options().assets_dir);
  loader.LoadFile(rel_path);
}

void LoadSceneText(Scene& scene, const std::string& rel_path, std::string text) {
  Loader loader(scene, scene.runtime().options().assets_dir);
  loader.Provide(rel_path, std::move(text));
  loader.LoadFile(rel_path);
}

}  // namespace zt
