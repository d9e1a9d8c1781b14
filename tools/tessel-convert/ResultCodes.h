// The library's result and error codes in words.
#pragma once

#include <string>

namespace tool {

std::string describeStartResult(int result);  // of tessel_conv_raw
std::string describeTaskError(int code);      // a task's error code
std::string describeUniteResult(int result);  // of tessel_uniteStreams

}  // namespace tool
