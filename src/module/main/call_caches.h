// What one call that builds many values keeps so as to make each string
// once: the property names of each record kind, the text each field held
// last, and the keys that repeat from map to map. Each lives for one call
// (the values it holds are handles of that call's scope).
#pragma once

#include <node_api.h>

#include <array>
#include <cstddef>
#include <forward_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "module/binding/result.h"
#include "module/binding/values.h"
#include "package/hash.h"
#include "package/records.h"

namespace packspan::binding {

// One `Slot` per record kind met in the call, found by its schema. The
// kinds are few (a manifest holds about six), so a linear search is the
// quickest. Nothing is allocated until a kind is met: most calls build a
// single map or record. Each slot stays in place while kinds are added.
template <class Slot>
class PerRecordKind {
 public:
  Slot& of(const package::RecordSchema& schema) {
    for (std::size_t i = 0; i < schemas_.size(); ++i) {
      if (schemas_[i] == &schema) return *slots_[i];
    }
    if (schemas_.empty()) {
      schemas_.reserve(kFewKinds);
      slots_.reserve(kFewKinds);
    }
    schemas_.push_back(&schema);
    return *slots_.emplace_back(std::make_unique<Slot>());
  }

 private:
  static constexpr std::size_t kFewKinds = 8;
  std::vector<const package::RecordSchema*> schemas_;
  std::vector<std::unique_ptr<Slot>> slots_;
};

// The property names of a record kind's fields, each created on first use.
class FieldNames {
 public:
  using Names = std::array<napi_value, package::kMaxRecordFields>;

  // The names of `schema`'s fields; an entry not yet made is nullptr (name).
  Names& of(const package::RecordSchema& schema) { return names_.of(schema); }

  // The name of field `index` of `schema`, from `names` or made into it.
  static Result<napi_value> name(napi_env env, Names& names, const package::RecordSchema& schema, std::size_t index) {
    napi_value& name = names[index];
    if (name == nullptr) {
      PACKSPAN_TRY_ASSIGN(name, toKey(env, schema.fields[index].property));
    }
    return name;
  }

 private:
  PerRecordKind<Names> names_;
};

// Consecutive manifests mostly repeat a package's name, description and
// people: a field's text equal to the one it held in the previous record of
// its kind reuses that string.
class LastTexts {
 public:
  struct Last {
    std::string text;
    napi_value value = nullptr;
  };
  using Fields = std::array<Last, package::kMaxRecordFields>;

  Fields& of(const package::RecordSchema& schema) { return texts_.of(schema); }

  // The string of `s`: the one `last` holds if it has the same text, else a
  // new one, which `last` then holds.
  static Result<napi_value> reuseOrMake(napi_env env, Last& last, std::string_view s) {
    if (last.value != nullptr && last.text == s) return last.value;
    PACKSPAN_TRY_ASSIGN(napi_value created, toText(env, s));
    last.text.assign(s);
    last.value = created;
    return created;
  }

 private:
  PerRecordKind<Fields> texts_;
};

// Property keys met again and again in one call (the script names of
// manifests): the runtime makes a key string internal (hashed, shared) when
// it first serves as a key, and reusing the same string skips that step.
class RepeatedKeys {
 public:
  Result<napi_value> key(napi_env env, std::string_view name) {
    if (index_) {
      const std::uint32_t at = index_->find(name);
      if (at != package::StringIndex::kAbsent) return values_[at];
    } else {
      index_.emplace();  // on first use: most calls repeat no keys
    }
    PACKSPAN_TRY_ASSIGN(napi_value key, toKey(env, name));
    // The index holds views: they point at a copy of the name, since the
    // record that holds `name` is reused for the next manifest.
    bool inserted = false;
    index_->insert(texts_.emplace_front(name), inserted);
    values_.push_back(key);
    return key;
  }

 private:
  std::forward_list<std::string> texts_;       // each stays in place as more are added
  std::optional<package::StringIndex> index_;  // views of texts_
  std::vector<napi_value> values_;
};

}  // namespace packspan::binding
