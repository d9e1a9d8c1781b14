#include "Rounds.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace bench {

bool brief() {
    const char* asked = std::getenv("TESSEL_BENCH_BRIEF");
    return asked != nullptr && std::strcmp(asked, "1") == 0;
}

int roundsFromEnvironment(int fallback) {
    if (brief()) {
        return 2;
    }
    const char* asked = std::getenv("TESSEL_BENCH_PAIRS");
    const int rounds = asked != nullptr && *asked != '\0' ? std::atoi(asked) : fallback;
    return std::max(1, rounds);
}

std::vector<double> measureInChild(const char* self, const char* mode) {
    int channel[2];
    if (pipe(channel) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    char* const argv[] = {const_cast<char*>(self), const_cast<char*>(mode), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    std::string text;
    if (spawned == 0) {
        char chunk[256];
        ssize_t got = 0;
        while ((got = read(channel[0], chunk, sizeof chunk)) > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
        }
    }
    close(channel[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return {};
    }
    std::vector<double> figures;
    std::istringstream numbers(text);
    double figure = 0;
    while (numbers >> figure) {
        figures.push_back(figure);
    }
    return figures;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void printRatio(const std::string& against, const std::vector<double>& figures,
                const std::vector<double>& base, double target, double unitNs, const char* unit) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < figures.size() && i < base.size(); ++i) {
        ratios.push_back(figures[i] / base[i]);
    }
    if (ratios.empty()) {
        return;
    }
    std::sort(ratios.begin(), ratios.end());
    const auto at = [&ratios](double fraction) {
        return ratios[static_cast<std::size_t>(fraction * static_cast<double>(ratios.size() - 1))];
    };
    const double ratio = median(ratios);
    std::printf("  against the %-26s %8.1f %s: %.2fx (quartiles %.2f-%.2fx, range %.2f-%.2fx)",
                against.c_str(), median(base) / unitNs, unit, ratio, at(0.25), at(0.75),
                ratios.front(), ratios.back());
    if (target > 0) {
        std::printf("; target <= %.2fx: %s", target, ratio <= target ? "met" : "NOT met");
    }
    std::printf("\n");
}

}  // namespace bench
