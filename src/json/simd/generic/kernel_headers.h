// Every header with code of external linkage that the generic kernels use:
// the standard ones, the character classes, the kind stack and the UTF-8
// check. An instruction set's translation unit includes this, and any such
// header that its own Isa uses, before its target region, so that none of
// that code is compiled for instructions that the processor may lack.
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
#include "json/utf8.h"
