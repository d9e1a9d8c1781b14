/*
 * Finds the known names that a mistyped word may stand for and words them as a question.
 * closeNames strips leading dashes and case from both sides, then sorts the candidates into three
 * groups, of which it returns the best one that is not empty. didYouMean turns that list into the
 * end of a message, with each name quoted.
 */
#include "Suggestion.h"

#include "Quoting.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace tool {
namespace {

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which
// bytes above 0x7F would be where char is signed.
std::string lower(const std::string& text) {
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Optimal string alignment distance: insertions, deletions, substitutions
// and swaps of neighbours, each costing one.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i characters of `a` and the first j of `b`. Row
    // and column 0 stand for an empty prefix, reached by deletions or insertions alone.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // The last two characters are each other's swap, so one edit covers both: "covnert" is
            // at distance 1 from "convert", where substitutions alone would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// Leading dashes are the option's form, not its name.
std::string bare(const std::string& name) {
    const std::size_t start = name.find_first_not_of('-');
    return start == std::string::npos ? std::string() : name.substr(start);
}

}  // namespace

std::vector<std::string> closeNames(const std::string& word, const std::vector<std::string>& candidates) {
    const std::string typed = lower(bare(word));
    // A word that is empty or only dashes leaves nothing to compare.
    if (typed.empty()) {
        return {};
    }
    std::vector<std::string> caseOnly;
    std::vector<std::string> begun;
    std::vector<std::string> near;
    // About one edit in four characters typed, at least one, at most three.
    const std::size_t allowed = std::clamp<std::size_t>((typed.size() + 2) / 4, 1, 3);
    // The smallest distance accepted so far. `near` holds only candidates at exactly this
    // distance, in their given order.
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (const std::string& candidate : candidates) {
        const std::string name = lower(bare(candidate));
        // Dashes are gone on both sides, so "-Force" lands here for "--force" as well.
        if (name == typed) {
            caseOnly.push_back(candidate);
            continue;
        }
        if (typed.size() >= 3 && name.compare(0, typed.size(), typed) == 0) {
            begun.push_back(candidate);
            continue;
        }
        const std::size_t distance = editDistance(typed, name);
        // The limit grows with the word: 5 characters allow 1 edit, 6 allow 2, and 10 or more
        // allow 3. A candidate as close as the best one stays, so ties are all kept.
        if (distance > allowed || distance > best) {
            continue;
        }
        if (distance < best) {
            best = distance;
            near.clear();
        }
        near.push_back(candidate);
    }
    if (!caseOnly.empty()) {
        return caseOnly;
    }
    return begun.empty() ? near : begun;
}

std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    const std::vector<std::string> names = closeNames(word, candidates);
    if (names.empty()) {
        return "";
    }
    std::string text = "; did you mean ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            // Three names read "'a', 'b' or 'c'".
            text += (i + 1 == names.size()) ? " or " : ", ";
        }
        text += quoted(names[i]);
    }
    return text + "?";
}

}  // namespace tool
