// simdjson's parse and lookup of one document, timed here in C++, for the
// anchors bench: the time of a call from JavaScript is not charged to them.
//
// load(buf) copies the document once into a padded_string (simdjson reads
// up to SIMDJSON_PADDING bytes past the end); the timed calls then reuse it
// and one parser of each kind, as simdjson's users do.
//   kernel()           { name, description } of the active implementation
//                      (which the DOM parse and On-Demand's indexing run),
//                      the builtin one (On-Demand's walk, compiled here),
//                      simdjson's version and its padding in bytes
//   load(buf)          copies buf; returns its length
//   check(latest)      { error, dist, lookupError }: the DOM parse's error
//                      (null when it accepts), and the byte range [start,
//                      end) of versions[latest].dist as On-Demand finds it
//                      (its raw text without the whitespace after it)
//   parse(n)           n DOM parses; nanoseconds per parse
//   index(n)           n On-Demand iterations that stop once the document
//                      is indexed (stage 1: the structural index and the
//                      UTF-8 check); nanoseconds per iteration
//   lookup(latest, n)  n On-Demand lookups of versions[latest].dist, each
//                      taking its raw text; nanoseconds per lookup
#include <node_api.h>
#include <simdjson.h>

#include <chrono>
#include <cstdint>
#include <string>

#define STRINGIFY_TEXT(x) #x
#define STRINGIFY(x) STRINGIFY_TEXT(x)

namespace {

simdjson::padded_string document;
simdjson::dom::parser dom_parser;
simdjson::ondemand::parser ondemand_parser;
volatile size_t sink;

using clock_type = std::chrono::steady_clock;

double ns_per_call(clock_type::time_point start, uint32_t n) {
  return std::chrono::duration<double, std::nano>(clock_type::now() - start).count() / n;
}

// The raw text of versions[latest].dist, or the error that stopped the
// lookup. The text lies inside `document`.
simdjson::error_code find_dist(const std::string& latest, std::string_view& raw) {
  simdjson::ondemand::document doc;
  if (auto err = ondemand_parser.iterate(document).get(doc)) return err;
  simdjson::ondemand::value dist;
  if (auto err = doc["versions"][latest]["dist"].get(dist)) return err;
  simdjson::ondemand::json_type type;
  if (auto err = dist.type().get(type)) return err;
  if (type == simdjson::ondemand::json_type::object) {
    simdjson::ondemand::object object;
    if (auto err = dist.get_object().get(object)) return err;
    return object.raw_json().get(raw);
  }
  if (type == simdjson::ondemand::json_type::array) {
    simdjson::ondemand::array array;
    if (auto err = dist.get_array().get(array)) return err;
    return array.raw_json().get(raw);
  }
  raw = dist.raw_json_token();
  return simdjson::SUCCESS;
}

napi_value throw_error(napi_env env, const char* message) {
  napi_throw_error(env, nullptr, message);
  return nullptr;
}

bool args(napi_env env, napi_callback_info info, size_t count, napi_value* argv) {
  size_t argc = count;
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) != napi_ok || argc < count) {
    napi_throw_type_error(env, nullptr, "missing arguments");
    return false;
  }
  return true;
}

bool string_arg(napi_env env, napi_value value, std::string& out) {
  size_t length = 0;
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &length) != napi_ok) {
    napi_throw_type_error(env, nullptr, "expected a string");
    return false;
  }
  out.resize(length + 1);
  napi_get_value_string_utf8(env, value, out.data(), length + 1, &length);
  out.resize(length);
  return true;
}

bool count_arg(napi_env env, napi_value value, uint32_t& out) {
  if (napi_get_value_uint32(env, value, &out) != napi_ok || out == 0) {
    napi_throw_type_error(env, nullptr, "expected a count of at least 1");
    return false;
  }
  return true;
}

napi_value string_value(napi_env env, std::string_view text) {
  napi_value v;
  napi_create_string_utf8(env, text.data(), text.size(), &v);
  return v;
}

napi_value number_value(napi_env env, double x) {
  napi_value v;
  napi_create_double(env, x, &v);
  return v;
}

napi_value null_value(napi_env env) {
  napi_value v;
  napi_get_null(env, &v);
  return v;
}

napi_value Kernel(napi_env env, napi_callback_info) {
  const simdjson::implementation* impl = simdjson::get_active_implementation();
  napi_value out;
  napi_create_object(env, &out);
  napi_set_named_property(env, out, "name", string_value(env, impl->name()));
  napi_set_named_property(env, out, "description", string_value(env, impl->description()));
  napi_set_named_property(env, out, "builtin", string_value(env, STRINGIFY(SIMDJSON_BUILTIN_IMPLEMENTATION)));
  napi_set_named_property(env, out, "version", string_value(env, STRINGIFY(SIMDJSON_VERSION)));
  napi_set_named_property(env, out, "padding", number_value(env, simdjson::SIMDJSON_PADDING));
  return out;
}

napi_value Load(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  if (!args(env, info, 1, argv)) return nullptr;
  void* data = nullptr;
  size_t length = 0;
  if (napi_get_buffer_info(env, argv[0], &data, &length) != napi_ok) return throw_error(env, "expected a Buffer");
  document = simdjson::padded_string(static_cast<const char*>(data), length);
  return number_value(env, static_cast<double>(length));
}

napi_value Check(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  if (!args(env, info, 1, argv)) return nullptr;
  std::string latest;
  if (!string_arg(env, argv[0], latest)) return nullptr;
  napi_value out;
  napi_create_object(env, &out);
  simdjson::dom::element root;
  auto parsed = dom_parser.parse(document).get(root);
  napi_set_named_property(env, out, "error",
                          parsed ? string_value(env, simdjson::error_message(parsed)) : null_value(env));
  std::string_view raw;
  auto found = find_dist(latest, raw);
  napi_value dist = null_value(env);
  if (!found) {
    // The raw text of an object or array runs on to the next token: the
    // value's range ends before that whitespace.
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\n' || raw.back() == '\r')) {
      raw.remove_suffix(1);
    }
    napi_create_array_with_length(env, 2, &dist);
    const double start = static_cast<double>(raw.data() - document.data());
    napi_set_element(env, dist, 0, number_value(env, start));
    napi_set_element(env, dist, 1, number_value(env, start + static_cast<double>(raw.size())));
  }
  napi_set_named_property(env, out, "dist", dist);
  napi_set_named_property(env, out, "lookupError",
                          found ? string_value(env, simdjson::error_message(found)) : null_value(env));
  return out;
}

// Runs call() as many times as the argument `count` says and
// gives nanoseconds per call; call returns how many bytes it touched, or
// SIZE_MAX when simdjson failed, which throws `failure`.
template <class Call>
napi_value timed(napi_env env, napi_value count, const char* failure, Call call) {
  uint32_t n;
  if (!count_arg(env, count, n)) return nullptr;
  size_t failures = 0;
  size_t bytes = 0;
  const auto start = clock_type::now();
  for (uint32_t i = 0; i < n; i++) {
    const size_t touched = call();
    if (touched == SIZE_MAX) {
      failures++;
    } else {
      bytes += touched;
    }
  }
  const double ns = ns_per_call(start, n);
  sink = bytes;
  return failures ? throw_error(env, failure) : number_value(env, ns);
}

size_t parse_once() {
  simdjson::dom::element root;
  return dom_parser.parse(document).get(root) ? SIZE_MAX : 0;
}

size_t index_once() {
  simdjson::ondemand::document doc;
  return ondemand_parser.iterate(document).get(doc) ? SIZE_MAX : 0;
}

// A function of one argument, the count, timing that many calls of Call.
template <size_t (*Call)()>
napi_value Repeat(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  if (!args(env, info, 1, argv)) return nullptr;
  return timed(env, argv[0], "simdjson rejects the document", Call);
}

napi_value Lookup(napi_env env, napi_callback_info info) {
  napi_value argv[2];
  std::string latest;
  if (!args(env, info, 2, argv) || !string_arg(env, argv[0], latest)) return nullptr;
  return timed(env, argv[1], "the On-Demand lookup fails", [&latest] {
    std::string_view raw;
    return find_dist(latest, raw) ? SIZE_MAX : raw.size();
  });
}

napi_value Init(napi_env env, napi_value exports) {
  const napi_property_descriptor methods[] = {
      {"kernel", nullptr, Kernel, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"load", nullptr, Load, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"check", nullptr, Check, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"parse", nullptr, Repeat<parse_once>, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"index", nullptr, Repeat<index_once>, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"lookup", nullptr, Lookup, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
  };
  napi_define_properties(env, exports, sizeof methods / sizeof methods[0], methods);
  return exports;
}

}  // namespace

NAPI_MODULE(NODE_GYP_MODULE_NAME, Init)
