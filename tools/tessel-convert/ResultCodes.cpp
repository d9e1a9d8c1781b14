#include "ResultCodes.h"

#include "tessel-duvu/tessel-duvu.h"

namespace tool {

std::string describeStartResult(int result) {
    switch (result) {
        case TESSEL_OK: return "started";
        case TESSEL_E_INVALID_ARGUMENT:
            return "invalid argument: a member of the argument document is missing or not an integer";
        case TESSEL_E_FAILED:
            return "failed: the arguments are not JSON, there is no converter factory, "
                   "or the task could not be started";
        default: return "unexpected result";
    }
}

std::string describeTaskError(int code) {
    switch (code) {
        case 0: return "no error";
        case TESSEL_E_UNITE_NO_FACTORY: return "the converter delivered no transcoder";
        case TESSEL_E_UNITE_FAILED: return "the converter failed without giving a code";
        default: return "the converter's own failure code";
    }
}

std::string describeUniteResult(int result) {
    switch (result) {
        case TESSEL_OK: return "united";
        case TESSEL_E_INVALID_ARGUMENT: return "invalid argument: a null path";
        case TESSEL_E_UNITE_NO_FACTORY: return "no converter factory or transcoder could be had";
        case TESSEL_E_UNITE_SAVE_REFUSED: return "the converter refused to write the output";
        case TESSEL_E_UNITE_FAILED: return "the converter failed while writing";
        default: return "unexpected result";
    }
}

}  // namespace tool
