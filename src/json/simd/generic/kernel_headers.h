// Every header with code of external linkage that the generic kernels use:
// the standard ones, the character classes and the kind stack. An
// instruction set's translation unit includes this before its target
// region, so that none of that code is compiled for instructions that the
// processor may lack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/chars.h"
#include "json/kind_stack.h"
#include "json/simd/kernels.h"
#include "json/simd/string_special.h"
#include "json/utf8.h"
