/*
 * Builds the JSON text of the repair and scan reports by joining strings, without a JSON library.
 * Field joins a key to a value that is already JSON, so each value goes through JsonString, Number
 * or a bare literal first. Every text in the reports passes through JsonString, which keeps the
 * output valid UTF-8 whatever bytes a name holds. RunReportJson and ScanReportJson set the
 * top-level layout, and PackageJson, called once per package and again for each further package,
 * spreads its keys over a few lines using the indent it is given.
 */
#include "cli/JsonReport.h"

#include <cstdio>

#include "engine/common/XmlText.h"

namespace tavrin::cli {
namespace {

// `json` goes in as it stands, so the caller must have encoded it already: Field("n", "1") gives
// "n": 1.
std::string Field(const char* name, const std::string& json)
{
    return std::string("\"") + name + "\": " + json;
}

std::string Number(std::uint64_t value)
{
    return std::to_string(value);
}

std::string OptionalString(const std::string& text)
{
    // An empty text becomes null, so an empty string and an absent value read the same.
    return text.empty() ? "null" : JsonString(text);
}

std::string StringList(const std::vector<std::string>& texts)
{
    std::string json;
    // The separator goes before every item but the first: texts a and b give ["a", "b"], and an
    // empty vector gives [].
    for (const std::string& text : texts)
        json += (json.empty() ? "" : ", ") + JsonString(text);
    return "[" + json + "]";
}

std::string MemberJson(const MemberReport& member)
{
    std::string json = "{" + Field("name", JsonString(member.name)) + ", " +
                       Field("compressed_size", Number(member.compressedSize)) + ", " +
                       Field("uncompressed_size", Number(member.uncompressedSize)) + ", " +
                       Field("data_offset", Number(member.dataOffset)) + ", " +
                       Field("sizes_from", JsonString(ToString(member.sizeSource))) + ", " +
                       Field("outcome", JsonString(ToString(member.outcome))) + ", " +
                       Field("bytes_written", Number(member.bytesWritten));
    // The defect key appears only when there is a defect, and the error key only when the error is
    // not empty; readers must allow for either to be missing.
    if (member.defect != MemberDefect::None)
        json += ", " + Field("defect", JsonString(DefectCode(member.defect)));
    if (!member.error.empty())
        json += ", " + Field("error", JsonString(member.error));
    // Eleven bytes hold the two quotes, eight hex digits and the terminating zero; %08x pads with
    // zeros, so 0x1f gives "0000001f".
    char crc[11];
    std::snprintf(crc, sizeof crc, "\"%08x\"", member.recordedCrc);
    // A recorded CRC of zero is written as null.
    json += ", " + Field("recorded_crc", member.recordedCrc != 0 ? std::string(crc) : "null") + ", " +
            Field("crc_check", JsonString(ToString(member.crcCheck)));
    return json + "}";
}

std::string DocumentsJson(const std::vector<PackageDocument>& documents)
{
    std::string json;
    for (const PackageDocument& document : documents) {
        json += (json.empty() ? "{" : ", {") + Field("kind", JsonString(ToString(document.kind))) + ", " +
                Field("name", JsonString(document.name)) + ", " + Field("folder", JsonString(document.folder)) + ", " +
                Field("name_from", JsonString(document.nameFromTitle ? "title" : "folder")) + "}";
    }
    return "[" + json + "]";
}

// Written under "database_completion", where readers of the report have always found it.
std::string DatabaseRepairJson(const std::vector<DatabaseRepair>& repairs)
{
    std::string json;
    for (const DatabaseRepair& repair : repairs)
        json += (json.empty() ? "" : ", ") + std::string("{") + Field("action", JsonString(ActionCode(repair.action))) + ", " +
                Field("member", JsonString(repair.member)) + ", " +
                Field("rows_may_be_lost", repair.rowsMayBeLost ? "true" : "false") + ", " +
                Field("rows_carved", std::to_string(repair.rowsCarved)) + ", " +
                Field("rows_dropped", std::to_string(repair.rowsDropped)) + ", " +
                Field("rows_kept", std::to_string(repair.rowsKept)) + ", " +
                Field("names_guessed", repair.namesGuessed ? "true" : "false") + ", " +
                Field("detail", JsonString(repair.detail)) + "}";
    return "[" + json + "]";
}

std::string RenamedJson(const std::vector<RenamedName>& renamed)
{
    std::string json;
    for (const RenamedName& name : renamed)
        json += (json.empty() ? "{" : ", {") + Field("from", JsonString(name.from)) + ", " +
                Field("to", JsonString(name.to)) + "}";
    return "[" + json + "]";
}

std::string CopiesJson(const std::vector<MemberCopies>& paths)
{
    std::string json;
    for (const MemberCopies& copies : paths) {
        std::string offsets;
        for (const std::uint64_t offset : copies.asideOffsets)
            offsets += (offsets.empty() ? "" : ", ") + Number(offset);
        json += (json.empty() ? "{" : ", {") + Field("name", JsonString(copies.name)) + ", " +
                Field("kept_offset", Number(copies.keptOffset)) + ", " +
                Field("reason", JsonString(ToString(copies.reason))) + ", " +
                Field("kept_matches_crc", copies.keptMatchesCrc ? "true" : "false") + ", " +
                Field("set_aside", Number(copies.asideCount)) + ", " + Field("set_aside_offsets", "[" + offsets + "]") +
                "}";
    }
    return "[" + json + "]";
}

// One package's object; `indent` starts each of its lines after the first. The
// further packages of its file are objects of the same keys (their own
// "further_packages" empty), with "package" their number in the file.
std::string PackageJson(const PackageReport& package, const std::string& indent)
{
    std::size_t written = 0;
    std::string lost;
    std::string members;
    for (const MemberReport& member : package.members) {
        // A member that was not written is named in members_not_recovered; a written one only adds
        // to members_written. Every member still gets its full object under members.
        if (member.outcome == MemberOutcome::Written)
            ++written;
        else
            lost += (lost.empty() ? "" : ", ") + JsonString(member.name);
        // Each member's object starts on a new line one blank past the indent; the closing bracket
        // is added later, on a line of its own at the indent.
        members += (members.empty() ? indent + " " : "," + indent + " ") + MemberJson(member);
    }
    std::string further;
    for (const PackageReport& next : package.furtherPackages)
        further += (further.empty() ? indent + " " : "," + indent + " ") + PackageJson(next, indent + "  ");
    // content_xml is none when no member was found, template when content.xml was regenerated, and
    // original otherwise. An empty members or further_packages array closes on the same line as
    // [].
    return "{" + Field("path", JsonString(package.path)) + ", " + Field("result", JsonString(ToString(package.result))) +
           "," + indent + Field("members_found", Number(package.members.size())) + ", " +
           Field("members_written", Number(written)) + ", " + Field("members_not_recovered", "[" + lost + "]") + "," +
           indent +
           Field("content_xml", JsonString(package.members.empty() ? "none"
                                           : package.contentXmlRegenerated ? "template"
                                                                           : "original")) +
           ", " + Field("documents_listed", DocumentsJson(package.documentsListed)) + ", " +
           Field("renamed", RenamedJson(package.renamedNames)) + ", " +
           Field("renamed_not_listed", Number(package.renamedNotListed)) + ", " +
           Field("output", OptionalString(package.outputPath)) + ", " +
           Field("media_folder", OptionalString(package.mediaFolder)) + ", " +
           Field("members_left_out", StringList(package.leftOut)) + ", " +
           Field("pictures_not_copied", StringList(package.picturesNotCopied)) + ", " +
           Field("error", OptionalString(package.error)) + ", " +
           Field("nothing_found", OptionalString(package.nothingFound)) + ", " +
           Field("lost_members_not_listed", Number(package.lostNotListed)) + ", " +
           Field("failed_members_not_listed", Number(package.failedNotListed)) + "," + indent +
           Field("packages_in_file", Number(package.packagesInFile)) + ", " +
           Field("package", Number(package.packageNumber)) + ", " +
           Field("copies_set_aside", CopiesJson(package.copiesSetAside)) + ", " +
           Field("copy_paths_not_listed", Number(package.copyPathsNotListed)) + "," + indent +
           Field("database_completion", DatabaseRepairJson(package.databaseRepairs)) + "," + indent +
           Field("members", "[" + members + (members.empty() ? "]" : indent + "]")) + "," + indent +
           Field("further_packages", "[" + further + (further.empty() ? "]" : indent + "]")) + "}";
}

} // namespace

std::string JsonString(const std::string& text)
{
    std::string json = "\"";
    char escaped[8];
    // The loop advances by a whole UTF-8 sequence or by one byte, so i never lands inside a
    // sequence it has already copied.
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        unsigned long code = 0;
        // Bytes below 0x80 are single characters and need no lookup; for the others Utf8SequenceAt
        // gives the sequence's length, and 0 means the byte starts no valid sequence.
        const std::size_t length = byte < 0x80 ? 1 : Utf8SequenceAt(text, i, &code);
        if (length == 0) {
            std::snprintf(escaped, sizeof escaped, "\\udc%02x", byte);
            json += escaped;
            ++i;
            continue;
        }
        if (length > 1) {
            // A valid multi-byte sequence is copied byte for byte, not escaped.
            json.append(text, i, length);
            i += length;
            continue;
        }
        switch (byte) {
        case '"': json += "\\\""; break;
        case '\\': json += "\\\\"; break;
        case '\n': json += "\\n"; break;
        case '\r': json += "\\r"; break;
        case '\t': json += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                json += escaped;
            } else {
                json += static_cast<char>(byte);
            }
        }
        ++i;
    }
    return json + "\"";
}

std::string RunReportJson(const BatchReport& report, const std::string& output, int exitStatus)
{
    // The top-level object puts each key on its own line indented two blanks, and each package on
    // a line indented four.
    std::string json = "{\n  " + Field("schema_version", std::to_string(kJsonSchemaVersion)) + ",\n  " +
                       Field("output", JsonString(output)) + ",\n  \"packages\": [";
    bool first = true;
    for (const PackageReport& package : report.packages) {
        json += first ? "\n    " : ",\n    ";
        first = false;
        // The package's indent of five blanks starts its continued lines one column past its
        // opening brace.
        json += PackageJson(package, "\n     ");
    }
    // With no packages the array closes right after its bracket, giving "packages": [].
    json += first ? "],\n  " : "\n  ],\n  ";
    json += Field("exit_status", std::to_string(exitStatus)) + "\n}\n";
    return json;
}

std::string ScanReportJson(const std::string& path, bool opened, const std::string& error, const ScanList& entries)
{
    std::string json = "{" + Field("path", JsonString(path)) + ", " + Field("opened", opened ? "true" : "false") +
                       ", " + Field("error", OptionalString(error)) + ", \"members\": [";
    bool first = true;
    for (const PackageEntry& entry : entries) {
        json += first ? "\n    " : ",\n    ";
        first = false;
        json += "{" + Field("name", JsonString(entry.name)) + ", " +
                Field("compressed_size", Number(entry.compressedSize)) + ", " +
                Field("uncompressed_size", Number(entry.uncompressedSize)) + ", " +
                Field("data_offset", Number(entry.dataOffset)) + "}";
    }
    // With no members the list closes as []}; otherwise the closing bracket goes on its own line.
    json += first ? "]}" : "\n  ]}";
    return json;
}

} // namespace tavrin::cli
