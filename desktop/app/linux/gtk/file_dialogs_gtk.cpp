/*
 * Shows a native open or save chooser without blocking: show() returns at once and the answer
 * comes later through the dialog's response signal. A heap-allocated PendingDialog carries the
 * dialog and the callback across that gap, and the response handler deletes it.
 */
#include "app/linux/gtk/file_dialogs_gtk.hpp"

#include <cctype>

#include "platform/linux/gobject_ptr.hpp"

namespace vantiro::desktop {
namespace {

// Lives from `show` until the user answers; owns the dialog.
struct PendingDialog {
  GObjectPtr<GtkFileChooserNative> dialog;
  std::function<void(std::optional<std::string>)> done;

  static void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Takes back the allocation made in show(), so the dialog reference and the callback are
    // released when this handler returns, after done has run.
    std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
    std::optional<std::string> path;
    // Cancelling or closing the dialog leaves path empty, as does a choice that has no local
    // filename.
    if (response == GTK_RESPONSE_ACCEPT) {
      GCharPtr name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
      if (name)
        path = name.get();
    }
    auto done = std::move(pending->done);
    done(std::move(path));
  }
};

// Filter patterns match case-sensitively, so each letter becomes a pair: "mp3" gives
// "*.[mM][pP]3", which also accepts "SONG.MP3".
std::string case_insensitive_glob(const std::string& extension) {
  std::string glob = "*.";
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      glob += '[';
      glob += static_cast<char>(std::tolower(c));
      glob += static_cast<char>(std::toupper(c));
      glob += ']';
    } else {
      glob += static_cast<char>(c);
    }
  }
  return glob;
}

}  // namespace

void GtkFileDialogs::show(const DialogRequest& request,
                          std::function<void(std::optional<std::string>)> done) {
  const bool save = request.kind == DialogRequest::Kind::kSave;
  const std::string title = !request.title.empty() ? request.title : (save ? "Save" : "Open");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), parent_ ? parent_() : nullptr,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, save ? "_Save" : "_Open",
      "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  for (const auto& filter : request.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();  // floating; the chooser sinks it
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, case_insensitive_glob(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.default_name.empty())
      gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // Takes over the reference returned by gtk_file_chooser_native_new; without it the dialog would
  // have no owner once show() returns.
  auto* pending = new PendingDialog{GObjectPtr<GtkFileChooserNative>(dialog), std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(&PendingDialog::on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace vantiro::desktop
