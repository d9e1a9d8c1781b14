// Owning handles for jansson values and the texts it allocates.
#pragma once

#include <jansson.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace tool {

struct JsonRelease {
    void operator()(json_t* value) const { json_decref(value); }
};
using JsonPtr = std::unique_ptr<json_t, JsonRelease>;

// `value` as compact JSON text (or in the layout `flags` ask for), members
// in the order they were set; throws std::bad_alloc when jansson cannot
// allocate.
std::string dumpJson(const json_t* value, std::size_t flags = JSON_COMPACT);

// A new value from jansson; throws std::bad_alloc for a null one.
JsonPtr ownJson(json_t* value);

}  // namespace tool
