// The library's result and error codes in words: the table of each call.
#pragma once

#include <string>
#include <vector>

#include "tessel-duvu/tessel-duvu.h"

namespace tool {

struct CodeText {
    int code;
    const char* text;
};

// The codes of one call and what each means.
struct CodeTable {
    tessel_result_of of;
    const char* call;           // the entry point's name, or "task" for a task's error code
    std::vector<CodeText> codes;
    const char* otherwise;      // what any other code means; null: the call gives no other
};

// Every call's table, in the library's order.
extern const std::vector<CodeTable> kCodeTables;

const CodeTable& codeTable(tessel_result_of of);
std::string describeCode(tessel_result_of of, int code);

std::string describeStartResult(int result);  // of tessel_conv_raw
std::string describeTaskError(int code);      // a task's error code
std::string describeUniteResult(int result);  // of tessel_uniteStreams

}  // namespace tool
