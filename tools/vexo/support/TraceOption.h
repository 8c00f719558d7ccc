// --trace (and --verbose): the trace messages of the parsers go to the standard error while a command runs.
#pragma once

#include <CLI/CLI.hpp>

#include "container/Trace.h"
#include "support/Verbosity.h"

namespace vexo::cli {

struct TraceOption {
    bool on = false;
    void addTo(CLI::App* command) {
        command->add_flag("--trace", on, "Write the parsers' trace messages to the standard error");
    }
};

// Installs the standard error sink for its lifetime when the option is on.
class TraceScope {
public:
    explicit TraceScope(const TraceOption& option)
        : scoped_(option.on || verbosity() == Verbosity::Verbose ? &sink_ : nullptr) {}

private:
    StderrTraceSink sink_;
    ScopedTraceSink scoped_;
};

}  // namespace vexo::cli
