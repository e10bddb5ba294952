/*
 * Walks a prefix tree from its root, consuming the wanted name edge by edge, and once the name is
 * used up reads that node's terminal record. A name that is absent or of a refused kind gives
 * nothing, while a malformed path ends in the reader's failure. With edges _f and oo, looking up
 * _foo takes matched through 0, 2 and 4.
 */
#include "MachOExports.h"

#include "ByteReader.h"
#include "MachOFormat.h"

namespace hostlib::macho {

std::optional<Export> findExport(const ParsedImage& image, std::string_view name)
{
    if (image.exports.size == 0)
        return std::nullopt;
    ByteReader reader(image.at(image.exports), image.exports.size, "export trie");
    size_t matched = 0;
    // Every step follows an edge of at least one character; more steps than that is a loop.
    for (size_t steps = 0; steps <= name.size(); ++steps) {
        const uint64_t terminalSize = reader.uleb();
        // The terminal record's length precedes its content, so a node that is merely passed
        // through has its record skipped unread.
        const size_t children = reader.position() + terminalSize;
        if (matched == name.size()) {
            if (terminalSize == 0)
                return std::nullopt;
            const uint64_t flags = reader.uleb();
            if (flags & (exports::kReexport | exports::kStubAndResolver))
                return std::nullopt;
            const uint64_t kind = flags & exports::kKindMask;
            if (kind != exports::kKindRegular && kind != exports::kKindThreadLocal)
                return std::nullopt;
            return Export{reader.uleb(), kind == exports::kKindThreadLocal};
        }
        reader.seek(children);
        const uint8_t childCount = reader.byte();
        bool followed = false;
        for (uint8_t child = 0; child < childCount && !followed; ++child) {
            const std::string_view edge = reader.cstring();
            const uint64_t next = reader.uleb();
            // substr clips at the end of the name, so an edge longer than what remains compares
            // unequal. An empty edge is ignored because following it would match nothing more.
            if (!edge.empty() && name.substr(matched, edge.size()) == edge) {
                if (next == 0)
                    reader.fail("an edge leads back to the root");
                matched += edge.size();
                reader.seek(next);
                followed = true;
            }
        }
        if (!followed)
            return std::nullopt;
    }
    reader.fail("the path to " + std::string(name) + " does not end");
}

}  // namespace hostlib::macho
