// The OFX and QFX reader: version 1 (SGML, closing tags optional) and
// version 2 (XML) statements. Each STMTTRN block gives at most one row:
// date from DTPOSTED (YYYY-MM-DD), description from NAME and MEMO ("NAME -
// MEMO" when they differ; an empty one names nothing), else from TRNTYPE and
// CHECKNUM ("CHECK 1042"), amount the TRNAMT text as written. Element texts
// have their character and entity references decoded (&amp; &lt; &gt;
// &quot; &apos; &nbsp; &#NN; &#xHH;) and CDATA sections unwrapped. When no
// block is closed, or none gives a row, the statement is read line by line,
// which serves files whose STMTTRN blocks are never closed. Blocks or
// records that lack what they need are dropped silently. Every pass is
// linear in the text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/importer/raw_transaction.h"

namespace vk::services::importer {

// "YYYY-MM-DD" from the first eight bytes of an OFX date (time of day and
// zone after them are dropped; the bytes need not be digits). nullopt when
// the text is shorter than eight bytes or a cut at byte 4, 6 or 8 falls
// inside a multi-byte character.
std::optional<std::string> parse_ofx_date(std::string_view text);

// One STMTTRN block (the text between its tags) to a row, or nullopt.
// inner(block, tag) is the decoded, trimmed text of the first "<TAG>...</TAG>" that
// opens and closes on one line, else of the first "<TAG>" followed (after
// any white space) by text up to the next line end or '<'; nullopt when
// the tag has neither form. The tag name is matched literally.
struct ParseOfxTransaction {
  std::optional<RawTransaction> operator()(std::string_view block) const;
  static std::optional<std::string> inner(std::string_view block, std::string_view tag);
};
inline constexpr ParseOfxTransaction parse_ofx_transaction{};

// How a statement is read: block by block, or line by line (for files
// whose STMTTRN blocks are never closed, or whose closed blocks give no row).
enum class OfxPass { Blocks, Lines };

// The pass read_ofx chooses for a whole statement text: lines when no block
// is closed or no block gives a row. It keeps no rows, and stops at the
// first row, so that a part of the text can then be read as the whole is.
OfxPass choose_ofx_pass(std::string_view text);

// Rows of a statement text that must be valid UTF-8, by the pass given or,
// without one, by the pass choose_ofx_pass would choose. Read by blocks, a
// block ends at its closing tag or at the next opening tag, whichever comes
// first, so a statement that closes only some blocks gives every one; a tag
// inside a CDATA section or a comment is text and ends nothing (read line by
// line, likewise on its line). Under
// Dropped::Report the blocks (or line-pass records) that give no row are
// handed on with their reason ("No description (transaction 4)").
RawRows read_ofx(std::string_view text, Dropped dropped = Dropped::Leave,
                 std::optional<OfxPass> pass = std::nullopt);

// The text up to the first STMTTRN opening tag at or after `bytes` (the
// whole text when none follows): a part of a statement whose blocks, read
// by blocks, are the whole statement's first ones. A part cut anywhere else
// could end inside a CDATA section or a comment, which would then be no
// section in the part, and its tags would cut the blocks before the cut.
std::string_view ofx_blocks_part(std::string_view text, size_t bytes);

// Reads the file whole and decodes it by its declared charset
// (statement_text.h). A file the system refuses or one above the statement
// size cap throws ImportError (Io).
RawRows import_ofx(const std::filesystem::path& path, Dropped dropped = Dropped::Leave);

}  // namespace vk::services::importer
