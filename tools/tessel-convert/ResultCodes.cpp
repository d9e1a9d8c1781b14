/*
 * Turns the integer codes of the library's calls into words for messages. Each call has its own
 * table, since the same number means different things after different calls. A lookup takes two
 * steps: codeTable picks the call's table, then describeCode searches it for the code and falls
 * back on the table's text for other codes. The short functions at the end only fix which call is
 * meant.
 */
#include "ResultCodes.h"

#include <stdexcept>

namespace tool {

// contract:codes (generated from contract/contract.json by contract/generate.py)
const std::vector<CodeTable> kCodeTables{
    {TESSEL_RESULT_OF_CONV_RAW, "tessel_conv_raw",
     {
         {TESSEL_OK, "started"},
         {TESSEL_E_INVALID_ARGUMENT,
             "a null pointer, a path with a high surrogate that no low surrogate follows, or a member of "
             "the argument document missing or not a JSON integer"},
         {TESSEL_E_FAILED,
             "the argument text is not JSON, there is no converter factory, or the task could not be "
             "started"},
     },
     nullptr},
    {TESSEL_RESULT_OF_CONV_GET_PROGRESS_RAW, "tessel_conv_getProgress_raw",
     {
         {TESSEL_OK, "progress and error code written"},
         {TESSEL_E_INVALID_ARGUMENT, "a null pointer"},
         {TESSEL_E_FAILED, "no such task"},
     },
     nullptr},
    {TESSEL_RESULT_OF_TASK, "task",
     {
         {TESSEL_OK, "no failure"},
         {TESSEL_E_TASK_NO_TRANSCODER, "the converter reported a transcoder but delivered none"},
         {TESSEL_E_TASK_FAILED, "the converter failed without giving a code"},
     },
     "the converter's own failure code"},
    {TESSEL_RESULT_OF_CONV_CLOSE_RAW, "tessel_conv_close_raw",
     {
         {TESSEL_OK, "closed"},
         {TESSEL_E_FAILED, "no such task"},
     },
     nullptr},
    {TESSEL_RESULT_OF_UNITE_STREAMS, "tessel_uniteStreams",
     {
         {TESSEL_OK, "united"},
         {TESSEL_E_INVALID_ARGUMENT,
             "a null path, or a path with a high surrogate that no low surrogate follows"},
         {TESSEL_E_UNITE_NO_FACTORY, "no converter factory or transcoder could be had"},
         {TESSEL_E_UNITE_SAVE_REFUSED, "the converter refused to write the output"},
         {TESSEL_E_UNITE_FAILED, "the converter failed while writing"},
     },
     nullptr},
    {TESSEL_RESULT_OF_SAVE_FRAME_RAW, "tessel_saveFrameRaw",
     {
         {TESSEL_E_FAILED, "the converter's saveFrameRaw threw, or returned 100006 itself"},
     },
     "the converter's saveFrameRaw result, unchanged"},
    {TESSEL_RESULT_OF_AUDIO_CONV_RAW, "tessel_audioConvRaw",
     {
         {TESSEL_E_FAILED, "the converter's audioConvRaw threw, or returned 100006 itself"},
     },
     "the converter's audioConvRaw result, unchanged"},
};
// /contract:codes

const CodeTable& codeTable(tessel_result_of of) {
    // The table is found by its `of` member, not by position, so the order of kCodeTables has no
    // effect on the lookup.
    for (const CodeTable& table : kCodeTables) {
        if (table.of == of) {
            return table;
        }
    }
    // Reached when a value of tessel_result_of has no entry in kCodeTables. That is a mistake in
    // the program, not in the user's input, hence a logic_error rather than a text.
    throw std::logic_error("no table of result codes for that call");
}

// The call decides the meaning: TESSEL_E_FAILED is "no such task" for
// TESSEL_RESULT_OF_CONV_CLOSE_RAW, but "the converter failed while writing" belongs to
// TESSEL_E_UNITE_FAILED of TESSEL_RESULT_OF_UNITE_STREAMS.
std::string describeCode(tessel_result_of of, int code) {
    const CodeTable& table = codeTable(of);
    for (const CodeText& entry : table.codes) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    // A table with a null `otherwise` gives, for example, "not a result of tessel_conv_raw". The
    // explicit std::string makes the + join text; two plain char pointers could not be added.
    return table.otherwise != nullptr ? table.otherwise : std::string("not a result of ") + table.call;
}

std::string describeStartResult(int result) { return describeCode(TESSEL_RESULT_OF_CONV_RAW, result); }

// The task table has an `otherwise` text, so an unlisted number is described as the converter's
// own failure code, not as "not a result of task".
std::string describeTaskError(int code) { return describeCode(TESSEL_RESULT_OF_TASK, code); }

std::string describeUniteResult(int result) { return describeCode(TESSEL_RESULT_OF_UNITE_STREAMS, result); }

}  // namespace tool
