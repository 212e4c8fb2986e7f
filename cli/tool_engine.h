// How the tool's engines read source scripts and where they put their intermediate files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tandrel/engine.h"

namespace tandrel::cli {

/// Takes --encoding NAME or --encoding=NAME (NAME cp1252 or utf-8) out of `args`, wherever it
/// stands, into `reading`. False after printing the problem on standard error.
bool takeEncodingOption(std::vector<std::string>& args, SourceReading& reading);

/// The per-user folder for intermediate files: the first of $XDG_CACHE_HOME/tandrel,
/// ~/.cache/tandrel and $XDG_RUNTIME_DIR/tandrel that is, or can be made, a folder of this
/// user's alone (missing folders are created with mode 0700); failing all of them, a private
/// temporary folder that goes when the process ends. Never the program's own folder.
const std::filesystem::path& userIntermediateFolder();

/// Takes --enable database (or --enable=database) out of `args`, wherever it stands, into
/// `databaseEnabled`. False after printing the problem (another name) on standard error.
bool takeEnableOption(std::vector<std::string>& args, bool& databaseEnabled);

/// Gives `engine` this build's database drivers, with the Database and Recordset libraries
/// on when `enabled` (off, the user's settings may still turn them on).
void giveDatabaseDrivers(MainT& engine, bool enabled);

/// Readies an engine of the tool: its joined scripts go to the per-user folder, it reads
/// source scripts as `reading` says, and it has this build's database drivers, with the
/// Database and Recordset libraries on when `databaseEnabled` (see `giveDatabaseDrivers`).
void prepareToolEngine(MainT& engine, const SourceReading& reading = kEditorSourceReading,
                       bool databaseEnabled = false);

/// When the engine's latest precompilation ended on a source file that cannot be read as
/// text, prints FILE:LINE:COLUMN: error: DESCRIPTION on standard error and gives true.
bool reportUnreadableSource(const MainT& engine);

}  // namespace tandrel::cli
