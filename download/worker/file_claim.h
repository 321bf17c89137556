#pragma once

#include <QString>

namespace tessel {

// The first engine that loads plugins from a folder it is given, in every form it comes in.
inline constexpr char first_plugin_folder_engine[] = "2024.10.22";

// The folder of the claim plugin, beside the program: a package the engine loads, whose
// postprocessor asks the window before each file is written.
QString claim_plugin_folder();
// The plugin's package, which engines too old for a plugin folder find on Python's module
// search path (Linux; frozen Windows engines have none).
QString claim_plugin_package();

// Set for an engine kept ready: its plugin readies what the engine needs after its options while
// it waits for them.
inline constexpr char engine_kept_ready_variable[] = "TESSEL_ENGINE_KEPT_READY";

// Whether the window listens for claims, so every file the engine writes must be claimed.
bool claims_are_asked();

// The engine's configuration lines that claim each file for the worker `worker` before it is
// written, for an engine of `version`: the claim plugin, from the search path where
// `python_path_holds_plugin`, else from its folder; else the program `program` that the engine
// runs through its shell. Empty text when no window listens for claims.
QString file_claim_options(const QString &program, qint64 worker, const QString &version,
                           bool python_path_holds_plugin);

bool is_file_claim(int argc, char *argv[]);

// The whole of a claim by program, `program --claim-file <worker> <path>`: 0 when the file is
// this worker's to write; else a line naming the file on standard error, and the engine that asked
// is killed with its process group, this claim included, before it writes anything.
int file_claim_main(int argc, char *argv[]);

} // namespace tessel
