// Where the tool's plots go (tools/plot/internal/plot_output.h).
#include "tools/plot/internal/plot_output.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>
#if !TRACKERCOMP_PLOT_CAIRO
#include <zlib.h>
#endif

#include "platform/tool/tool_platform.h"
#include "tools/io/files.h"
#include "tools/plot/plot.h"
#include "tools/text/errors.h"

namespace tctools {

using namespace plot_output;

namespace {

// The files PLplot cannot draw without.
constexpr const char* kPlplotDataFiles[] = {"plstnd5.fnt", "plxtnd5.fnt", "cmap0_default.pal",
                                            "cmap1_default.pal"};

// The folder of PLplot's files in a narrow form that opens them (PLplot
// opens them by narrow name: in the ANSI code page on Windows); a failure
// naming the folder when none reaches the files, before any output is made
// (PLplot would end the process instead).
std::string plplotDataFolder(const fs::path& folder) {
  const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
  // The names are tried in the order given, and the first through which all four files open is
  // returned. Opening them with fopen tests the narrow name itself, which a check on the fs::path
  // would not.
  for (const std::string& candidate : os::narrowNames(folder)) {
    bool all = true;
    for (const char* name : kPlplotDataFiles) {
      FILE* probe = std::fopen((candidate + separator + name).c_str(), "rb");
      if (probe == nullptr) {
        all = false;
        break;
      }
      std::fclose(probe);
    }
    if (all) return candidate;
  }
  // The exists test goes through the path rather than a narrow name, so it tells files that are
  // there but out of PLplot's reach from files that are absent.
  failIn(displayPath(folder), 0,
         std::string(fs::exists(folder / kPlplotDataFiles[0])
                         ? "holds PLplot's font and colour files, but PLplot cannot open them by "
                           "that name (letters outside the system's code page and no short name "
                           "on this volume); unpack the SDK into a folder with another name"
                         : "does not hold PLplot's font and colour files (plstnd5.fnt, ...); "
                           "the plots need the SDK's share\\plplot folder beside its bin folder"));
}

}  // namespace

// A PLPLOT_LIB already in the environment wins and is not checked here. No folder from the
// platform leaves PLplot to its own search, while an empty one is a failure. The flag is set only
// after success, so a call that failed does its work again next time.
void plot_output::pointPlplotAtItsData() {
  static bool pointed = false;
  if (pointed || std::getenv("PLPLOT_LIB") != nullptr) return;
  const std::optional<fs::path> data = os::plotDataFolder();
  if (!data) return;
  if (data->empty()) fail("the tool cannot tell where its own file is");
  if (!os::setEnvironment("PLPLOT_LIB", plplotDataFolder(*data))) fail("PLPLOT_LIB cannot be set");
  pointed = true;
}

// The device list is fetched on the first call and kept as copied strings for the later ones; a
// list that came back empty is asked for again.
void plot_output::requireDevice(const char* device) {
  static std::vector<std::string> known;
  if (known.empty()) {
    const int capacity = 128;
    std::vector<const char*> menu(capacity, nullptr);
    std::vector<const char*> names(capacity, nullptr);
    // In and out: PLplot reads the room in the arrays from it and writes back the number of
    // devices, so the loop below is bounded by both that and the capacity.
    int count = capacity;
    const char** menuArray = menu.data();
    const char** nameArray = names.data();
    plgDevs(&menuArray, &nameArray, &count);
    for (int i = 0; i < count && i < capacity; ++i) {
      if (names[i] != nullptr) known.emplace_back(names[i]);
    }
  }
  if (std::find(known.begin(), known.end(), device) == known.end()) {
    fail(std::string("PLplot has no '") + device +
         "' output; install Debian's plplot-driver-cairo (scripts/setup does)");
  }
}

// Opens the temporary name, not the target, so a plot already there is not truncated by the check.
void plot_output::requireCreatable(const OutputFile& file) {
  const int fd = os::openFile(file.temporary(), os::Open::kCreateOrTruncate);
  if (fd < 0) failIn(displayPath(file.target()), 0, "cannot be written: " + reasonOf(errno));
  os::closeFile(fd);
}

// One image for the whole process, so only one can be pending at a time; whoever fills it must
// have its SVG finished by embedPendingImage before the next.
plot_output::EmbeddedImage& plot_output::embeddedImage() {
  static EmbeddedImage image;
  return image;
}

#if TRACKERCOMP_PLOT_CAIRO
// The cairo driver draws the image itself: nothing is ever left out.
void plot_output::embedPendingImage(const fs::path&, const fs::path&) {}
#else

namespace {

// PNG stores its integers high byte first: 960 is 0x3C0 and becomes the bytes 00 00 03 C0.
void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The length counts the data alone, but the CRC covers the type and the data, which is why the two
// are joined first. Empty data is valid and gives a length of 0, as IEND needs.
void appendChunk(std::string& out, const char* type, const std::string& data) {
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  appendBigEndian(out, static_cast<std::uint32_t>(
                           crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                 static_cast<uInt>(typed.size()))));
}

// An 8-bit RGBA PNG, each row filtered by its left neighbour (a smooth
// surface compresses to a fraction of its size).
std::string pngOf(int width, int height, const std::vector<unsigned char>& rgba) {
  // The rgba vector must hold width * height * 4 bytes, rows from the top without padding; nothing
  // here checks it.
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::string filtered;
  filtered.reserve((stride + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = rgba.data() + stride * static_cast<std::size_t>(y);
    // Each row starts with its filter type, 1 for the difference to the left; this is the extra
    // byte per row in the reserve above.
    filtered += '\x01';
    for (std::size_t i = 0; i < stride; ++i) {
      // The left neighbour of a byte is the same channel one pixel back, hence 4. The difference
      // wraps modulo 256: 10 after 250 is stored as 16, and a reader gets 250 + 16 = 266, again
      // 10. The first pixel is stored unchanged.
      filtered += static_cast<char>(row[i] - (i >= 4 ? row[i - 4] : 0));
    }
  }
  // The bound is the worst case; compress2 replaces it with the length really used, to which the
  // string is then cut.
  uLongf size = compressBound(static_cast<uLong>(filtered.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &size,
                reinterpret_cast<const Bytef*>(filtered.data()),
                static_cast<uLong>(filtered.size()), 9) != Z_OK) {
    fail("the heat map's image could not be compressed");
  }
  packed.resize(size);
  std::string header;
  appendBigEndian(header, static_cast<std::uint32_t>(width));
  appendBigEndian(header, static_cast<std::uint32_t>(height));
  // The explicit length keeps the three zero bytes, at which a plain C string would end.
  header += std::string("\x08\x06\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1A\n";
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", std::string());
  return png;
}

// A short last group is filled with zero bits and padded: the single byte 0x4D gives v = 0x4D0000,
// digits 19 and 16, then two '=', so "TQ==".
std::string base64Of(const std::string& bytes) {
  static const char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      text += k <= n ? kDigits[(v >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return text;
}

}  // namespace

// Edits the finished SVG at path in place; target only names the file in messages. The pending
// flag is cleared before any work, so a failure cannot carry the image into a later file.
void plot_output::embedPendingImage(const fs::path& path, const fs::path& target) {
  EmbeddedImage& image = embeddedImage();
  if (!image.pending) return;
  image.pending = false;
  std::string svg;
  {
    // The block closes the input before the same file is opened again for writing.
    std::ifstream in(path, std::ios::binary);
    svg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  double pageWidth = 0.0;
  double pageHeight = 0.0;
  const std::size_t box = svg.find("viewBox=\"0 0 ");
  // SVG paints in document order, so an image put before the first group lies beneath what the
  // groups draw.
  const std::size_t group = svg.find("<g");
  if (box == std::string::npos || group == std::string::npos ||
      std::sscanf(svg.c_str() + box, "viewBox=\"0 0 %lf %lf", &pageWidth, &pageHeight) != 2) {
    failIn(displayPath(target), 0, "the plotting library wrote an SVG of a form the tool does not know");
  }
  char place[160];
  // The image's edges are fractions of the page measured from the bottom, while SVG's y runs down
  // from the top. With a page 680 high, top 0.9 and bottom 0.1 give y = 68 and a height of 544.
  std::snprintf(place, sizeof place,
                "  <image x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" "
                "preserveAspectRatio=\"none\" image-rendering=\"pixelated\" ",
                image.left * pageWidth, (1.0 - image.top) * pageHeight,
                (image.right - image.left) * pageWidth, (image.top - image.bottom) * pageHeight);
  const std::string element = std::string(place) + "xlink:href=\"data:image/png;base64," +
                              base64Of(pngOf(image.width, image.height, image.rgba)) + "\"/>\n";
  svg.insert(group, element);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(svg.data(), static_cast<std::streamsize>(svg.size()));
  // Closing flushes the last bytes, so the stream is tested only afterwards; a full disk may show
  // up no earlier.
  out.close();
  if (!out) failIn(displayPath(target), 0, "write error" + systemReason());
}
#endif

void requirePlotExtension(const fs::path& target) {
  if (isPng(target) && kPngDevice == nullptr) {
    usageError("plot file " + displayPath(target) + ": " + kNoPngNote + "; name a .svg file");
  }
  if (deviceFor(target) == nullptr) {
    usageError("plot file " + displayPath(target) + ": the name must end in .png or .svg");
  }
}

std::vector<fs::path> plotTargets(const fs::path& png, const fs::path& svg) {
  std::vector<fs::path> targets;
  // The two extensions differ and each name must match its own exactly, so the targets cannot be
  // equal and need no comparison.
  for (const auto& [option, name, extension] :
       {std::make_tuple("--png", &png, ".png"), std::make_tuple("--svg", &svg, ".svg")}) {
    if (name->empty()) continue;
    const fs::path& target = *name;
    // Tested before the extension, since "-" has none and would get the less helpful message.
    if (isStandardStream(target)) {
      usageError(std::string(option) + " -: a plot is written to a file, not to the standard "
                 "output; name a file ending in " + extension);
    }
    if (target.extension() != extension) {
      usageError(std::string(option) + " " + displayPath(target) + ": the name must end in " +
                 extension + " (the option, not the name, chooses the format)");
    }
    targets.push_back(target);
  }
  return targets;
}

void requirePlotting() { pointPlplotAtItsData(); }

void requirePlotTargets(const std::vector<fs::path>& targets) {
  // All names are checked before the first file is created, so a bad second name leaves nothing
  // behind for the first. An empty list does not even need PLplot's files.
  for (const fs::path& target : targets) requirePlotExtension(target);
  if (!targets.empty()) requirePlotting();
  for (const fs::path& target : targets) {
    const OutputFile probe(target);
    requireCreatable(probe);
  }
}

bool pngPlotsAvailable() { return kPngDevice != nullptr; }

std::vector<fs::path> pngAndSvg(const fs::path& folder, const std::string& stem) {
  // The extension is appended to the text rather than set on a path, so a stem with a dot stays
  // whole: "run.2" gives "run.2.svg".
  if (kPngDevice == nullptr) return {folder / pathFromUtf8(stem + ".svg")};
  return {folder / pathFromUtf8(stem + ".png"), folder / pathFromUtf8(stem + ".svg")};
}

std::string pngOptionHelp(const std::string& text) {
  if (kPngDevice != nullptr) return text;
  return text + " (" + kNoPngNote + ")";
}

}  // namespace tctools
