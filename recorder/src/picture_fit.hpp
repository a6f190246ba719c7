#pragma once
// Where a screen of any size goes in the recording's fixed picture. The picture's size is
// chosen from the display at the start; a display that later changes size or shape (a
// new resolution, another monitor) is scaled to fit inside it, centred, with black bars
// where the shapes differ, so the video track keeps one size for the whole recording.
namespace vantiro::recorder {

struct PictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

// The part of a `picture_width` x `picture_height` picture that a `screen_width` x
// `screen_height` screen fills. A screen of the picture's own shape (the height rule of
// scaled_height()) fills all of it. Otherwise the screen keeps its aspect; offsets and
// the barred side's length are even, so that the half-size chroma planes line up.
// Empty when a size is not positive.
PictureRect fit_picture(int screen_width, int screen_height, int picture_width, int picture_height);

}  // namespace vantiro::recorder
