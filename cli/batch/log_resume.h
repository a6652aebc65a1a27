// How a batch goes on from the results log it appends to: the log records which rows it
// belongs to (a digest of them), and its `configured` lines say which rows and which devices
// are done. Pure: the rows and the log's text in, what is done (or why the log cannot say) out.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "cli/batch/batch_file.h"
#include "cli/batch/row_source.h"

// "sha256:" and the hex digest of the rows in order: each row's mode, PPPoE user name, static
// address, mask and gateway (as the device is sent them), MAC and label. Not the passwords:
// the log is no place for anything that would let one guess them, and an account's new
// password does not make its row another. Comments, blank lines, the header's form and the
// case of a mode or a MAC change nothing.
std::string RowsDigest(const BatchPlan& plan);

// The rows (numbered from 1 to `rowCount`) and the MACs that the log's lines say were
// configured, from the log's whole text (its record of the rows and its header included);
// why not, naming the log's line, when a line is not one of its columns. A last line without
// its line end is a write cut short (a full disk): it says nothing.
std::variant<ConfiguredBefore, std::string> ConfiguredInLog(std::string_view text, int rowCount);
