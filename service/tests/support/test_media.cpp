/*
 * Builds ffmpeg command lines as text and runs them through the shell to make small test
 * recordings and pictures. The makers gather inputs and a filter graph in strings, then hand them
 * to run_ffmpeg, which throws when the command fails. Filters apply in the order they are
 * appended, so later boxes and texts cover earlier ones. Texts to be drawn are first written to
 * files beside the picture, and those files stay there. Paths go between single quotes, and some
 * into the filter graph too, so they must hold no quotes or characters special to ffmpeg filters.
 */
#include "test_media.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace vantiro::service::testing {

namespace {

// Waits for the command to end. The -y lets ffmpeg overwrite an existing output without asking. A
// missing ffmpeg also ends here in the exception, as the shell then returns a non-zero status.
void run_ffmpeg(const std::string& arguments) {
  std::string command = "ffmpeg -y -hide_banner -loglevel error " + arguments;
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("ffmpeg failed: " + command);
}

}  // namespace

// Each picture becomes one input, and concat joins them in the order given: two pictures yield
// "[0:v][1:v]concat=n=2:v=1". The pictures must all have the same size, since concat does not
// scale them.
void make_picture_video(const std::vector<std::filesystem::path>& pictures, double seconds,
                        const std::filesystem::path& file) {
  std::string inputs, streams;
  for (size_t i = 0; i < pictures.size(); ++i) {
    // A looped picture has no end of its own, so -t must come before its -i to limit that input.
    // The blank at the end keeps this input apart from the next one.
    inputs += "-loop 1 -t " + std::to_string(seconds) + " -i '" + pictures[i].string() + "' ";
    streams += "[" + std::to_string(i) + ":v]";
  }
  run_ffmpeg(inputs + "-filter_complex '" + streams +
             "concat=n=" + std::to_string(pictures.size()) +
             ":v=1,fps=10,format=yuv420p' -c:v libx264 -preset ultrafast '" + file.string() + "'");
}

// Returns the PNG's bytes and also leaves it as slide.png in `folder`. A second call with the same
// folder overwrites the picture and the numbered text files, so calls running at once need
// different folders.
std::string make_text_picture(const std::filesystem::path& folder, const std::string& title,
                              const std::vector<std::string>& lines) {
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::string bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  int n = 0;
  // Texts go through files: drawtext's own escaping rules are not worth repeating here.
  auto text_file = [&](const std::string& text) {
    auto path = folder / ("text-" + std::to_string(++n) + ".txt");
    write_bytes(path, text);
    return path.string();
  };
  // The result starts with a comma so that it can be appended to a graph that already holds a
  // filter. The text file is written by this call, before ffmpeg starts. Calls within one
  // expression may run in any order, which changes only the file numbers, as each filter names its
  // own file.
  auto draw = [&](const std::string& text, int x, int y, const std::string& face, int size) {
    return ",drawtext=fontfile=" + face + ":textfile=" + text_file(text) +
           ":x=" + std::to_string(x) + ":y=" + std::to_string(y) +
           ":fontsize=" + std::to_string(size) + ":fontcolor=0x1F2937";
  };
  std::string graph = "drawbox=x=0:y=0:w=960:h=24:color=0x2B2B2B:t=fill" +
                      draw("Review.pptx - Presenter", 10, 6, font, 11) +
                      draw("10:42", 915, 6, font, 11) + draw(title, 60, 50, bold, 34);
  int y = 130;
  for (const auto& line : lines) {
    // The tab is only a mark and is not drawn. With a bullet, a continued line and another bullet,
    // y is 130, then 174 - 12 = 162, then 206.
    if (!line.empty() && line[0] == '\t') {
      y -= 12;  // a continued line sits closer
      graph += draw(line.substr(1), 88, y, font, 22);
    } else {
      // The bullet is drawn apart from its text, so that the text starts at x=88 just as continued
      // lines do.
      graph += draw("\xE2\x80\xA2", 62, y, font, 22) + draw(line, 88, y, font, 22);
    }
    y += 44;
  }
  graph += draw("2 / 6", 915, 518, font, 11);
  auto png = folder / "slide.png";
  run_ffmpeg("-f lavfi -i color=c=white:s=960x540 -frames:v 1 -vf '" + graph + "' '" +
             png.string() + "'");
  return read_bytes(png);
}

void make_window_picture(const std::filesystem::path& slide, const std::string& presenter,
                         const std::vector<std::string>& names, const std::filesystem::path& file) {
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const auto folder = file.parent_path();
  int n = 0;
  auto draw = [&](const std::string& text, int x, int y, int size) {
    // The output's stem is part of the name, so windows made in one folder under different stems
    // keep separate text files.
    auto path = folder / (file.stem().string() + "-text-" + std::to_string(++n) + ".txt");
    write_bytes(path, text);
    return ",drawtext=fontfile=" + font + ":textfile=" + path.string() + ":x=" + std::to_string(x) +
           ":y=" + std::to_string(y) + ":fontsize=" + std::to_string(size) + ":fontcolor=0xE5E5E5";
  };
  // Input 0 is the plain backdrop and input 1 the slide. The slide covers x 24 to 856 and y 78 to
  // 546, which leaves the tiles their column from x=880.
  std::string graph = "[1:v]scale=832:468:flags=area[slide];[0:v][slide]overlay=24:78";
  graph += ",drawbox=x=0:y=0:w=1280:h=32:color=0x323232:t=fill" +
           draw("Weekly review - Video call - Recording", 14, 9, 14);
  graph += ",drawbox=x=270:y=40:w=340:h=28:color=0x1F7A3A:t=fill" +
           draw(presenter + " is presenting", 300, 46, 15);
  // Tiles are 114 high and start 122 apart, at y 78, 200, 322 and 444. A fifth would span 566 to
  // 680 and be partly covered by the toolbar, which is drawn later from y=660.
  for (size_t i = 0; i < names.size(); ++i) {
    int y = 78 + static_cast<int>(i) * 122;
    graph += ",drawbox=x=880:y=" + std::to_string(y) + ":w=376:h=114:color=0x3A3A3A:t=fill" +
             draw(names[i], 890, y + 92, 13);
  }
  graph += ",drawbox=x=0:y=660:w=1280:h=60:color=0x262626:t=fill" + draw("10:41", 24, 682, 14) +
           draw("Mute   Stop Video   Share Screen   Chat   Leave", 300, 682, 14);
  run_ffmpeg("-f lavfi -i color=c=0x1C1C1E:s=1280x720 -i '" + slide.string() +
             "' -frames:v 1 -filter_complex '" + graph + "' '" + file.string() + "'");
}

void make_slides_video(const std::filesystem::path& file, bool fragmented) {
  // Each slide is a white page with its own layout of dark blocks, so that the slides
  // differ in grey levels and not just in hue.
  const std::vector<std::string> slides = {
      "drawbox=x=40:y=40:w=560:h=60:color=black:t=fill,drawbox=x=40:y=140:w=300:h=30:color=gray:t="
      "fill",
      "drawbox=x=40:y=40:w=300:h=60:color=navy:t=fill,drawbox=x=360:y=120:w=240:h=200:color=black:"
      "t=fill",
      "drawbox=x=0:y=200:w=640:h=160:color=darkgreen:t=fill,drawbox=x=100:y=40:w=100:h=100:color="
      "black:t=fill",
      "drawbox=x=40:y=40:w=120:h=280:color=black:t=fill,drawbox=x=200:y=40:w=120:h=280:color=black:"
      "t=fill",
      "drawbox=x=200:y=100:w=240:h=160:color=maroon:t=fill,drawbox=x=0:y=0:w=640:h=30:color=black:"
      "t=fill"};
  std::string chain;
  for (size_t i = 0; i < slides.size(); ++i) {
    // between() includes both ends, so the end is moved back by a millisecond: slide 1 shows from
    // 2 to 3.999, and the frame at t=4 belongs to slide 2 alone.
    std::string when =
        "between(t," + std::to_string(i * 2) + "," + std::to_string(i * 2 + 2) + "-0.001)";
    // The sum acts as an "or": it is non-zero when either span holds the time.
    if (i == 0)
      when = "between(t,0,1.999)+between(t,10,12)";  // shown again at the end
    std::string boxes = slides[i];
    // Gives every box of the slide its time span; a box left without one would show on all slides.
    // The text goes in right after the six characters of "t=fill", and its quotes keep the commas
    // of between() from ending the filter.
    for (size_t at = boxes.find("t=fill"); at != std::string::npos;
         at = boxes.find("t=fill", at + 1))
      boxes.insert(at + 6, ":enable='" + when + "'");
    chain += (chain.empty() ? "" : ",") + boxes;
  }
  // The pointer crosses 600 pixels every 4 s and swings between y 20 and 180, so it stays inside
  // the picture.
  std::string graph =
      "color=white:s=640x360:r=10:d=12[bg];color=black:s=16x16:r=10:d=12[ptr];[bg]" + chain +
      "[slides];[slides][ptr]overlay=x='mod(t*150,600)':y='100+80*sin(t*3)'";
  // The graph holds single quotes, hence the double quotes around it in the shell. At 10 fps, -g
  // 10 puts a key frame at least every second, and each key frame starts a new fragment.
  run_ffmpeg("-f lavfi -i \"" + graph + "\" -c:v libx264 -preset ultrafast -pix_fmt yuv420p " +
             (fragmented ? "-g 10 -movflags frag_keyframe+empty_moov+default_base_moof " : "") +
             "'" + file.string() + "'");
}

void make_long_video(const std::filesystem::path& file, int minutes) {
  run_ffmpeg("-f lavfi -i \"color=white:s=160x90:r=5:d=" + std::to_string(minutes * 60) +
             ",drawbox=x=20:y=20:w=60:h=30:color=black:t=fill\" -c:v libx264 -preset ultrafast "
             "-g 50 -pix_fmt yuv420p '" +
             file.string() + "'");
}

void make_audio_only(const std::filesystem::path& file) {
  run_ffmpeg("-f lavfi -i sine=frequency=440:duration=3 -c:a aac '" + file.string() + "'");
}

// A file that cannot be opened gives "", the same as an empty one.
std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces what the file held. The stream closes on return, so ffmpeg, started later, finds the
// whole text.
void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vantiro::service::testing
