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
//                     [--cookie F=V ...] [--next-page ID] [-o FILE]
//   qdtool codec escape|unescape|base64|unbase64|encipher|decipher
//
// Exit status: 0 on success, 1 for a refusal (one line on standard error), 2 for a usage error.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "Tool.h"

namespace {

using qdtool::TextMode;

struct Common {
  bool raw = false, utf8 = false;
  TextMode mode() const { return raw ? TextMode::kRaw : utf8 ? TextMode::kUtf8 : TextMode::kAuto; }
};

void AddTextFlags(CLI::App* app, Common& common) {
  auto* raw = app->add_flag("--raw", common.raw, "Keep GBK bytes as they are, even on a terminal");
  app->add_flag("--utf8", common.utf8, "Show GBK texts as UTF-8 even when not on a terminal")
      ->excludes(raw);
}

std::vector<uint16_t> Fields(const std::string& text, const char* option) {
  return qdtool::ParseFieldList(text, option);
}

// One line, whatever CLI11 would have said across several.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"qdtool: common messages and dictionaries of VIVozuZar"};
  app.require_subcommand(1);
  // Options are written with dashes on every target; "/path" is a path, never an option.
  app.allow_windows_style_options(false);
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return "qdtool: " + OneLine(e.what()) + " (see qdtool --help)\n";
  });

  Common common;
  std::string codedText, digitsText, structText;

  // ---- dict ----
  auto* dict = app.add_subcommand("dict", "Dictionary files and images");
  dict->require_subcommand(1);

  qdtool::DictShowOptions show;
  auto* dictShow =
      dict->add_subcommand("show", "Version, counts and the columns of each structure");
  dictShow->add_option("DICT", show.dict, "Dictionary file (XML) or image")->required();
  dictShow->add_option("--mapper", show.mapper, "Field-mapper file to apply");
  dictShow->add_option("--struct", show.structID, "Only this structure")
      ->check(CLI::Range(0, 65535));
  dictShow->add_flag("--json", show.json, "JSON instead of tables (UTF-8 unless --raw)");
  AddTextFlags(dictShow, common);

  std::string checkPath;
  auto* dictCheck = dict->add_subcommand(
      "check", "Whether the library takes a dictionary file or image, and why not");
  dictCheck->add_option("FILE", checkPath, "Dictionary file (XML) or image")->required();
  AddTextFlags(dictCheck, common);

  qdtool::DictDiffOptions diff;
  auto* dictDiff = dict->add_subcommand(
      "diff", "What changed between two dictionaries (exit 0: the same, 1: they differ)");
  dictDiff->add_option("A", diff.a, "Dictionary file (XML) or image, the older")->required();
  dictDiff->add_option("B", diff.b, "Dictionary file (XML) or image, the newer")->required();
  dictDiff->add_flag("--json", diff.json, "JSON instead of lines (UTF-8 unless --raw)");
  AddTextFlags(dictDiff, common);

  std::string exportIn, exportMapper, exportOut;
  auto* dictExport = dict->add_subcommand("export", "Write the full image of a dictionary");
  dictExport->add_option("FILE", exportIn, "Dictionary file (XML) or image")->required();
  dictExport->add_option("--mapper", exportMapper, "Field-mapper file to carry in the image");
  dictExport->add_option("-o,--output", exportOut, "Image file to write")->required();

  std::string xmlIn, xmlOut;
  auto* dictXml =
      dict->add_subcommand("xml", "Write a dictionary file that imports to the same tables");
  dictXml->add_option("IMAGE", xmlIn, "Dictionary image (or file)")->required();
  dictXml->add_option("-o,--output", xmlOut, "Dictionary file to write")->required();

  // ---- msg ----
  auto* msg = app.add_subcommand("msg", "Common messages");
  msg->require_subcommand(1);

  qdtool::MsgDecodeOptions decode;
  auto* msgDecode = msg->add_subcommand("decode", "Show an answer (header and rows) or a request");
  msgDecode->add_option("--dict", decode.dict, "Dictionary file or image")->required();
  msgDecode->add_option("--mapper", decode.mapper, "Field-mapper file to apply");
  msgDecode->add_option("--struct", decode.structID, "Structure of the message")->required();
  msgDecode->add_flag("--request", decode.request,
                      "The message is a request (one line, no header)");
  msgDecode->add_option("--coded", codedText, "Fields carried enciphered and in Base64, F,...");
  msgDecode->add_option("--digits", digitsText, "Fields carried in the digit code, F,...");
  auto* decodeJson =
      msgDecode->add_flag("--json", decode.json, "JSON instead of a table (UTF-8 unless --raw)");
  msgDecode
      ->add_flag("--csv", decode.csv,
                 "The rows as CSV (bytes as they are), as msg answer reads them")
      ->excludes(decodeJson);
  msgDecode->add_option("FILE", decode.input, "Message file, or - for standard input");
  AddTextFlags(msgDecode, common);

  qdtool::MsgEncodeOptions encode;
  auto* msgEncode = msg->add_subcommand("encode", "Write a request by field number");
  msgEncode->add_option("--dict", encode.dict, "Dictionary file or image")->required();
  msgEncode->add_option("--struct", encode.structID, "Request structure")->required();
  msgEncode->add_option("--coded", codedText, "Fields to encipher and Base64-code, F,...");
  msgEncode->add_option("--digits", digitsText, "Fields to write in the digit code, F,...");
  msgEncode->add_option("-o,--output", encode.out,
                        "Message file to write (standard output when absent)");
  msgEncode->add_option("FIELD=VALUE", encode.assignments, "Values by field number");

  qdtool::MsgAnswerOptions answer;
  auto* msgAnswer = msg->add_subcommand("answer", "Write an answer: rows from CSV and its header");
  msgAnswer->add_option("--dict", answer.dict, "Dictionary file or image")->required();
  msgAnswer->add_option("--struct", answer.structID, "Answer structure")->required();
  msgAnswer
      ->add_option("--rows", answer.rows,
                   "CSV: a heading line of field numbers, then one line per row")
      ->required();
  msgAnswer->add_option("--return", answer.returnNo, "Return number (0)");
  auto* total =
      msgAnswer->add_option("--total", answer.total, "Total records (the number of rows)");
  auto* message = msgAnswer->add_option("--message", answer.message, "Return message");
  std::string messageFile;
  msgAnswer
      ->add_option("--message-file", messageFile,
                   "Return message from a file (its bytes, a final line end dropped)")
      ->excludes(message);
  msgAnswer->add_option("--cookie", answer.cookies, "Cookie F=V (repeatable)");
  auto* nextPage = msgAnswer->add_option("--next-page", answer.nextPage, "Next-page identifier");
  msgAnswer->add_option("--coded", codedText, "Fields to encipher and Base64-code, F,...");
  msgAnswer->add_option("--digits", digitsText, "Fields to write in the digit code, F,...");
  msgAnswer->add_option("-o,--output", answer.out,
                        "Message file to write (standard output when absent)");

  // ---- codec ----
  std::string operation;
  auto* codec =
      app.add_subcommand("codec", "Codes of item values, standard input to standard output");
  codec
      ->add_option("OPERATION", operation,
                   "escape, unescape, base64, unbase64, encipher or decipher")
      ->required()
      ->check(CLI::IsMember({"escape", "unescape", "base64", "unbase64", "encipher", "decipher"}));

  // Bytes leave unchanged on every target: no newline translation on Windows.
  qdtool::SetBinaryStdio();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    app.exit(e);
    return 2;
  }

  try {
    if (*dictShow) {
      show.mode = common.mode();
      return qdtool::DictShow(show);
    }
    if (*dictCheck) return qdtool::DictCheck(checkPath, common.mode());
    if (*dictDiff) {
      diff.mode = common.mode();
      return qdtool::DictDiff(diff);
    }
    if (*dictExport) return qdtool::DictExport(exportIn, exportMapper, exportOut);
    if (*dictXml) return qdtool::DictXml(xmlIn, xmlOut);
    if (*msgDecode) {
      decode.coded = Fields(codedText, "--coded");
      decode.digits = Fields(digitsText, "--digits");
      decode.mode = common.mode();
      return qdtool::MsgDecode(decode);
    }
    if (*msgEncode) {
      encode.coded = Fields(codedText, "--coded");
      encode.digits = Fields(digitsText, "--digits");
      return qdtool::MsgEncode(encode);
    }
    if (*msgAnswer) {
      answer.coded = Fields(codedText, "--coded");
      answer.digits = Fields(digitsText, "--digits");
      answer.hasTotal = total->count() > 0;
      answer.hasMessage = message->count() > 0;
      if (!messageFile.empty()) {
        // GBK from a file survives where a command line would pass through a code page.
        answer.message = qdtool::ReadInput(messageFile);
        while (!answer.message.empty() &&
               (answer.message.back() == '\n' || answer.message.back() == '\r'))
          answer.message.pop_back();
        answer.hasMessage = true;
      }
      answer.hasNextPage = nextPage->count() > 0;
      return qdtool::MsgAnswer(answer);
    }
    if (*codec) return qdtool::Codec(operation);
  } catch (const qdtool::ToolError& e) {
    fflush(stdout);
    fprintf(stderr, "qdtool: %s\n", OneLine(e.what()).c_str());
    return e.status();
  } catch (const std::exception& e) {
    fflush(stdout);
    fprintf(stderr, "qdtool: %s\n", OneLine(e.what()).c_str());
    return 1;
  }
  return 2;
}
