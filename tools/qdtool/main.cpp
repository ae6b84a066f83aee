// qdtool: reads and writes common messages and dictionaries from the command line.
//
//   qdtool dict show DICT [--mapper FILE] [--struct N] [--json]
//   qdtool dict check FILE.xml|IMAGE
//   qdtool dict diff A B [--json]
//   qdtool dict export FILE.xml [--mapper FILE] -o IMAGE
//   qdtool dict xml IMAGE -o FILE.xml
//   qdtool msg decode --dict DICT [--mapper FILE] --struct N [--request] [--coded F,...]
//                     [--digits F,...] [--json | --csv] [FILE|-]
//   qdtool msg encode --dict DICT --struct N [--coded F,...] [--digits F,...] FIELD=VALUE ...
//                     [-o FILE]
//   qdtool msg answer --dict DICT --struct N --rows FILE.csv [--return N] [--message TEXT]
//                     [--message-file FILE] [--total N] [--coded F,...] [--digits F,...]
//                     [--cookie F=V ...] [--next-page ID] [--force] [-o FILE]
//   qdtool codec escape|unescape|base64|unbase64|encipher|decipher
//   qdtool --version
//
// The commands that show texts take --raw and --utf8; the two that write messages take
// --input-encoding utf-8|gbk (the locale's by default).
//
// Exit status, as diff and cmp have it: 0 done; 1 the answer is no (dict diff: the dictionaries
// differ; dict check: the library refuses the file), which no other command gives; 2 trouble (a
// missing, unreadable or refused input, an output not written, a usage error). Every non-zero
// status comes with one line on standard error. Each subcommand's --help lists its statuses.
//
// main only parses: each subcommand is set up by one function below, which declares its
// options and returns what runs once they are parsed.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tool.h"
#include "capi/vivozuzar_c.h"

#ifndef QDTOOL_VERSION
#define QDTOOL_VERSION "unknown"
#endif

namespace {

using qdtool::InputEncoding;
using qdtool::TextMode;

// A subcommand's parser and what runs once the command line is parsed.
struct Command {
  CLI::App* app;
  std::function<int()> run;
};
using Commands = std::vector<Command>;

// --raw / --utf8 of the commands that show texts.
struct OutputFlags {
  bool raw = false, utf8 = false;
  TextMode mode() const { return raw ? TextMode::kRaw : utf8 ? TextMode::kUtf8 : TextMode::kAuto; }
};

void AddOutputFlags(CLI::App* app, OutputFlags& flags) {
  auto* raw = app->add_flag("--raw", flags.raw, "Keep GBK bytes as they are, whatever the locale");
  app->add_flag("--utf8", flags.utf8, "Show GBK texts as UTF-8, whatever the locale")
      ->excludes(raw);
}

// --input-encoding of the commands that write texts into a message: "utf-8" or "gbk", or
// empty for the locale's.
void AddInputFlag(CLI::App* app, std::string& encoding) {
  app->add_option("--input-encoding", encoding,
                  "utf-8 or gbk: how texts of the command line and of CSV rows are written "
                  "(the locale's by default)")
      ->check(CLI::IsMember({"utf-8", "utf8", "gbk"}, CLI::ignore_case));
}

InputEncoding EncodingOf(const std::string& name) {
  if (name.empty()) return InputEncoding::kAuto;
  return name == "gbk" ? InputEncoding::kGbk : InputEncoding::kUtf8;
}

std::vector<uint16_t> Fields(const std::string& text, const char* option) {
  return qdtool::ParseFieldList(text, option);
}

// The exit statuses a subcommand's --help lists (qdtool::ExitStatus): what 0 means, what 1
// means for the two commands that answer a question, and what trouble is.
constexpr const char* kTrouble =
    "an input missing, unreadable or refused, an output not written, "
    "or a usage error";

void ExitStatuses(CLI::App* app, const std::string& done, const std::string& no = "",
                  const std::string& trouble = kTrouble) {
  std::string text = "Exit status:\n  0  " + done + "\n";
  if (!no.empty()) text += "  1  " + no + "\n";
  app->footer(text + "  2  trouble: " + trouble);
}

// One line, whatever CLI11 would have said across several.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// ---- dict ----

void AddDictShow(CLI::App* dict, Commands& commands) {
  auto o = std::make_shared<qdtool::DictShowOptions>();
  auto flags = std::make_shared<OutputFlags>();
  auto* app = dict->add_subcommand("show", "Version, counts and the columns of each structure");
  app->add_option("DICT", o->dict, "Dictionary file (XML) or image")->required();
  app->add_option("--mapper", o->mapper, "Field-mapper file to apply");
  app->add_option("--struct", o->structID, "Only this structure")->check(CLI::Range(0, 65535));
  app->add_flag("--json", o->json, "JSON instead of tables (UTF-8 unless --raw)");
  AddOutputFlags(app, *flags);
  ExitStatuses(app, "shown");
  commands.push_back({app, [o, flags] {
                        o->mode = flags->mode();
                        return qdtool::DictShow(*o);
                      }});
}

void AddDictCheck(CLI::App* dict, Commands& commands) {
  auto path = std::make_shared<std::string>();
  auto flags = std::make_shared<OutputFlags>();
  auto* app = dict->add_subcommand(
      "check", "Whether the library takes a dictionary file or image, and why not");
  auto options = std::make_shared<qdtool::DictCheckOptions>();
  app->add_option("FILE", *path, "Dictionary file (XML) or image")->required();
  app->add_flag("--json", options->json,
                "The verdict as JSON on standard output: accepted, summary, the refusal (line, "
                "reason) and the warnings with their lines (UTF-8 unless --raw)");
  app->add_flag("--strict", options->strict, "Warnings make the answer no (exit status 1)");
  AddOutputFlags(app, *flags);
  ExitStatuses(app, "the library takes it (warnings and notes may be shown)",
               "the library refuses it (the reason on standard error, or in the JSON), or with "
               "--strict it warns",
               "the file missing or unreadable, a dictionary file on standard input, or a usage "
               "error");
  commands.push_back(
      {app, [path, flags, options] { return qdtool::DictCheck(*path, flags->mode(), *options); }});
}

void AddDictDiff(CLI::App* dict, Commands& commands) {
  auto o = std::make_shared<qdtool::DictDiffOptions>();
  auto flags = std::make_shared<OutputFlags>();
  auto* app = dict->add_subcommand("diff", "What changed between two dictionaries");
  app->add_option("A", o->a, "Dictionary file (XML) or image, the older")->required();
  app->add_option("B", o->b, "Dictionary file (XML) or image, the newer")->required();
  app->add_flag("--json", o->json, "JSON instead of lines (UTF-8 unless --raw)");
  AddOutputFlags(app, *flags);
  ExitStatuses(app, "the same dictionary", "they differ: the changes on standard output",
               "a dictionary missing, unreadable or refused, or a usage error");
  commands.push_back({app, [o, flags] {
                        o->mode = flags->mode();
                        return qdtool::DictDiff(*o);
                      }});
}

void AddDictExport(CLI::App* dict, Commands& commands) {
  struct Options {
    std::string in, mapper, out;
  };
  auto o = std::make_shared<Options>();
  auto* app = dict->add_subcommand("export", "Write the full image of a dictionary");
  app->add_option("FILE", o->in, "Dictionary file (XML) or image")->required();
  app->add_option("--mapper", o->mapper, "Field-mapper file to carry in the image");
  app->add_option("-o,--output", o->out, "Image file to write")->required();
  ExitStatuses(app, "written");
  commands.push_back({app, [o] { return qdtool::DictExport(o->in, o->mapper, o->out); }});
}

void AddDictXml(CLI::App* dict, Commands& commands) {
  struct Options {
    std::string in, out;
  };
  auto o = std::make_shared<Options>();
  auto* app =
      dict->add_subcommand("xml", "Write a dictionary file that imports to the same tables");
  app->add_option("IMAGE", o->in, "Dictionary image (or file)")->required();
  app->add_option("-o,--output", o->out, "Dictionary file to write")->required();
  ExitStatuses(app, "written");
  commands.push_back({app, [o] { return qdtool::DictXml(o->in, o->out); }});
}

// ---- msg ----

// --coded and --digits (and --input-encoding), given as text and read once the command runs.
struct FieldLists {
  std::string coded, digits, encoding;
};

void AddFieldLists(CLI::App* app, FieldLists& lists, const char* verb) {
  app->add_option("--coded", lists.coded,
                  std::string("Fields ") + verb + " enciphered and in Base64, F,...");
  app->add_option("--digits", lists.digits,
                  std::string("Fields ") + verb + " in the digit code, F,...");
}

void AddMsgDecode(CLI::App* msg, Commands& commands) {
  auto o = std::make_shared<qdtool::MsgDecodeOptions>();
  auto lists = std::make_shared<FieldLists>();
  auto flags = std::make_shared<OutputFlags>();
  auto* app = msg->add_subcommand("decode", "Show an answer (header and rows) or a request");
  app->add_option("--dict", o->dict, "Dictionary file or image")->required();
  app->add_option("--mapper", o->mapper, "Field-mapper file to apply");
  app->add_option("--struct", o->structID, "Structure of the message")->required();
  app->add_flag("--request", o->request, "The message is a request (one line, no header)");
  AddFieldLists(app, *lists, "carried");
  auto* json = app->add_flag("--json", o->json, "JSON instead of a table (UTF-8 unless --raw)");
  app->add_flag("--csv", o->csv,
                "The rows as CSV, as msg answer reads them (texts as the locale says)")
      ->excludes(json);
  app->add_option("FILE", o->input,
                  "Message file, or - for standard input. A file is read twice, in pieces: first "
                  "checked whole (and the table measured), then shown a row at a time, so its size "
                  "does not count; standard input is held whole");
  AddOutputFlags(app, *flags);
  ExitStatuses(app, "shown", "",
               "an input missing, unreadable or refused (a malformed message among them), or a "
               "usage error");
  commands.push_back({app, [o, lists, flags] {
                        o->coded = Fields(lists->coded, "--coded");
                        o->digits = Fields(lists->digits, "--digits");
                        o->mode = flags->mode();
                        return qdtool::MsgDecode(*o);
                      }});
}

void AddMsgEncode(CLI::App* msg, Commands& commands) {
  auto o = std::make_shared<qdtool::MsgEncodeOptions>();
  auto lists = std::make_shared<FieldLists>();
  auto* app = msg->add_subcommand("encode", "Write a request by field number");
  app->add_option("--dict", o->dict, "Dictionary file or image")->required();
  app->add_option("--struct", o->structID, "Request structure")->required();
  AddFieldLists(app, *lists, "to write");
  app->add_option("-o,--output", o->out, "Message file to write (standard output when absent)");
  app->add_option("FIELD=VALUE", o->assignments, "Values by field number");
  AddInputFlag(app, lists->encoding);
  ExitStatuses(app, "written");
  commands.push_back({app, [o, lists] {
                        o->input = EncodingOf(lists->encoding);
                        o->coded = Fields(lists->coded, "--coded");
                        o->digits = Fields(lists->digits, "--digits");
                        return qdtool::MsgEncode(*o);
                      }});
}

void AddMsgAnswer(CLI::App* msg, Commands& commands) {
  auto o = std::make_shared<qdtool::MsgAnswerOptions>();
  auto lists = std::make_shared<FieldLists>();
  auto messageFile = std::make_shared<std::string>();
  auto* app = msg->add_subcommand("answer", "Write an answer: rows from CSV and its header");
  app->add_option("--dict", o->dict, "Dictionary file or image")->required();
  app->add_option("--struct", o->structID, "Answer structure")->required();
  app->add_option("--rows", o->rows,
                  "CSV: a heading line of field numbers, then one line per row; every cell is "
                  "written whole, a zero byte too (as \\0), but a --digits cell holds none. "
                  "A file is read twice, in pieces, in memory that does not grow with its rows "
                  "(every row is checked before anything is written); standard input (-), which "
                  "cannot be read twice, is held whole")
      ->required();
  app->add_option("--return", o->returnNo, "Return number (0)");
  auto* total = app->add_option("--total", o->total, "Total records (the number of rows)");
  auto* message = app->add_option("--message", o->message, "Return message");
  app->add_option("--message-file", *messageFile,
                  "Return message from a file (its bytes, a final line end dropped)")
      ->excludes(message);
  app->add_option("--cookie", o->cookies, "Cookie F=V (repeatable)");
  auto* nextPage = app->add_option("--next-page", o->nextPage, "Next-page identifier");
  AddFieldLists(app, *lists, "to write");
  app->add_flag("--force", o->force,
                "Write more than 65,535 rows, which a reader's 16-bit line count cannot reach");
  app->add_option("-o,--output", o->out, "Message file to write (standard output when absent)");
  AddInputFlag(app, lists->encoding);
  ExitStatuses(app, "written");
  commands.push_back({app, [o, lists, messageFile, total, message, nextPage] {
                        o->input = EncodingOf(lists->encoding);
                        o->coded = Fields(lists->coded, "--coded");
                        o->digits = Fields(lists->digits, "--digits");
                        o->hasTotal = total->count() > 0;
                        o->hasMessage = message->count() > 0;
                        if (!messageFile->empty()) {
                          o->message = qdtool::ReadInput(*messageFile);
                          while (!o->message.empty() &&
                                 (o->message.back() == '\n' || o->message.back() == '\r'))
                            o->message.pop_back();
                          o->hasMessage = true;
                          o->messageFromFile = *messageFile;
                        }
                        o->hasNextPage = nextPage->count() > 0;
                        return qdtool::MsgAnswer(*o);
                      }});
}

// ---- codec ----

void AddCodec(CLI::App& top, Commands& commands) {
  auto operation = std::make_shared<std::string>();
  auto* app =
      top.add_subcommand("codec", "Codes of item values, standard input to standard output");
  app->add_option("OPERATION", *operation,
                  "escape, unescape, base64, unbase64, encipher or decipher")
      ->required()
      ->check(CLI::IsMember({"escape", "unescape", "base64", "unbase64", "encipher", "decipher"}));
  ExitStatuses(app, "coded", "",
               "an input the operation refuses, an output not written, or a usage error");
  commands.push_back({app, [operation] { return qdtool::Codec(*operation); }});
}

// ---- the whole command line ----

std::string VersionLine() {
  char library[32] = {0};
  VIVozuZarGetVer(library, sizeof library);
  // Whether the key is the development one, never the key itself.
  int development = 0;
  vz_library_key_is_development(&development);
  return qdtool::Format(
      "qdtool %s, library VIVozuZar %s\nlibrary key: %s", QDTOOL_VERSION, library,
      development ? "the development key (for tests only)" : "the build's own key");
}

// CLI11 answers a word it does not know where a subcommand belongs with "A subcommand is
// required"; this names the word and what may stand there instead. Empty when the words that
// choose the subcommand are all known, or when an option stands there (ParsedPath names it).
std::string UnknownSubcommand(const CLI::App& top, int argc, char** argv) {
  const CLI::App* at = &top;
  std::string where = "qdtool";
  for (int i = 1; at->get_require_subcommand_min() > 0; ++i) {
    const std::string word = i < argc ? argv[i] : "";
    if (!word.empty() && word[0] == '-') return "";
    const auto known = at->get_subcommands([](const CLI::App*) { return true; });
    const CLI::App* next = nullptr;
    std::string names;
    for (const CLI::App* sub : known) {
      if (sub->check_name(word)) next = sub;
      names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    if (word.empty()) return where + " needs a subcommand (one of: " + names + ")";
    if (next == nullptr)
      return "unknown subcommand '" + word + "' of " + where + " (one of: " + names + ")";
    at = next;
    where += " " + at->get_name();
  }
  return "";
}

// "qdtool msg decode" for the deepest subcommand the parse reached; *unknown names the first word
// of the form of an option that no command on the way took, and the command it was given to.
std::string ParsedPath(const CLI::App& top, std::string* unknown) {
  std::string path = "qdtool";
  const CLI::App* at = &top;
  for (;;) {
    for (const std::string& word : at->remaining())
      if (unknown->empty() && word.size() > 1 && word[0] == '-')
        *unknown = "unknown option '" + word + "' of " + path;
    if (at->get_subcommands().empty()) return path;
    at = at->get_subcommands().front();
    path += " " + at->get_name();
  }
}

// The status of a command line CLI11 refused (or answered: --help, --version), its one line
// written, which names the help of the command the words reached ("see 'qdtool msg decode
// --help'"). A mistyped option is named before what it leaves missing: CLI11 reports a required
// option or subcommand first ("qdtool --frob" would read "A subcommand is required").
int ParseFailed(const CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
  if (dynamic_cast<const CLI::CallForVersion*>(&e) != nullptr) {
    printf("%s\n", VersionLine().c_str());
    return qdtool::kExitDone;
  }
  if (e.get_exit_code() == 0) return app.exit(e);  // --help
  std::string unknown;
  const std::string path = ParsedPath(app, &unknown);
  std::string what = unknown.empty() ? UnknownSubcommand(app, argc, argv) : unknown;
  // CLI11 names an extra argument but not the subcommand it was given to.
  if (what.empty() && dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr)
    what = path + ": " + OneLine(e.what());
  if (what.empty()) what = OneLine(e.what());
  // The help of the command the words reached, where its options are listed.
  fprintf(stderr, "qdtool: %s (see '%s --help')\n", qdtool::Printable(what).c_str(), path.c_str());
  return qdtool::kExitTrouble;
}

// A refusal quotes names and values of its input (a dictionary's field name, a row file's
// heading): Printable, so that it stays one line and shows control bytes as \xNN.
void Refuse(const std::string& what) {
  fflush(stdout);
  fprintf(stderr, "qdtool: %s\n", qdtool::Printable(what).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"qdtool: common messages and dictionaries of VIVozuZar"};
  app.require_subcommand(1);
  // Options are written with dashes on every target; "/path" is a path, never an option.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", VersionLine(), "The tool's and the library's versions");
  ExitStatuses(&app, "done",
               "the answer is no: dict diff, they differ; dict check, the library refuses the "
               "file (no other command gives 1)");
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return "qdtool: " + qdtool::Printable(OneLine(e.what())) + " (see qdtool --help)\n";
  });

  Commands commands;
  auto* dict = app.add_subcommand("dict", "Dictionary files and images");
  dict->require_subcommand(1);
  AddDictShow(dict, commands);
  AddDictCheck(dict, commands);
  AddDictDiff(dict, commands);
  AddDictExport(dict, commands);
  AddDictXml(dict, commands);
  auto* msg = app.add_subcommand("msg", "Common messages");
  msg->require_subcommand(1);
  AddMsgDecode(msg, commands);
  AddMsgEncode(msg, commands);
  AddMsgAnswer(msg, commands);
  AddCodec(app, commands);

  // Bytes leave unchanged on every target: no newline translation on Windows.
  qdtool::SetBinaryStdio();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return ParseFailed(app, e, argc, argv);
  }

  try {
    for (const Command& command : commands)
      if (*command.app) {
        const int status = command.run();
        qdtool::ShowNotices();
        return status;
      }
  } catch (const qdtool::ToolError& e) {
    Refuse(e.what());
    return e.status();
  } catch (const std::exception& e) {
    Refuse(e.what());
    return qdtool::kExitTrouble;
  }
  return qdtool::kExitTrouble;
}
