#pragma once
#include <string>
#include <vector>

namespace tessel_duvu {

// One file to convert into another; both paths UTF-8.
struct ConversionJob {
    std::string source;
    std::string destination;
};

using ConversionJobList = std::vector<ConversionJob>;

}  // namespace tessel_duvu
