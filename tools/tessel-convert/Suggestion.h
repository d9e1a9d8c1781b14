// "Did you mean": the known names closest to a word that matches none.
#pragma once

#include <string>
#include <vector>

namespace tool {

// The candidates close enough to `word` to be what was meant: those equal to
// it but for case, else those it begins (from three characters on), else
// those within a small edit distance (a typo, a letter left out or added,
// two letters swapped). The closest ones only, in the candidates' order.
std::vector<std::string> closeNames(const std::string& word, const std::vector<std::string>& candidates);

// "; did you mean 'convert'?" (or "'a' or 'b'"), or "" when none is close.
std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace tool
