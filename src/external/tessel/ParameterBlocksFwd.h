#pragma once
// Forward declarations of the two settings records the converter reads by
// address. Their byte layout lives in support/ParameterBlocks.h.
struct VideoParams;
struct AudioParams;
