/*
 * Loads the verifier's PNG pictures, toolbar pictures and program icons into maps and hands them
 * out by key. Load fills the maps and must run before the lookups, which until then find nothing.
 * Each map entry pairs a picture with its 2x copy, and dark copies sit in maps of their own, so a
 * lookup tries the dark map first and falls back to the normal one. Missing or damaged files leave
 * gaps that the lookups answer with an invalid image, an empty bundle or a blank button.
 */
#include "verifier/gui/pictures/pictures.h"

#include <wx/log.h>

#include "platform/files.h"
#include "platform/gui/wx_text.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "verifier/app_folders.h"
#include "verifier/res/pictures.h"

namespace qlx {

std::string ProgramFilesFolder() {
  const std::string folder = platform::ProgramFolder();
  // The "x" stands in for a file name, so that FolderOfPath yields the current directory when the
  // program's folder is unknown.
  return ProgramDataFolder(folder.empty() ? platform::FolderOfPath(platform::FullPath(".") + "/x") : folder);
}

namespace {

wxImage Read(const std::string& path) {
  wxImage image;
  if (!platform::FileExists(path)) return image;
  wxLogNull quiet;  // a damaged picture is drawn as nothing, not as a box
  image.LoadFile(ToWx(path), wxBITMAP_TYPE_PNG);
  return image;
}

// A copy counts only beside its picture and at `factor` times its size.
wxImage ReadCopy(const std::string& path, const wxImage& own, int factor) {
  if (!own.IsOk()) return wxImage();
  wxImage copy = Read(path);
  // With factor 2, a 20x20 picture accepts only a 40x40 copy; any other size counts as no copy.
  return copy.IsOk() && copy.GetSize() == own.GetSize() * factor ? copy : wxImage();
}

wxBitmapBundle Bundle(const wxImage& one, const wxImage& two) {
  if (!one.IsOk()) return wxBitmapBundle();
  if (!two.IsOk()) return wxBitmapBundle(wxBitmap(one));
  return wxBitmapBundle::FromBitmaps(wxBitmap(one), wxBitmap(two));
}

}  // namespace

void PictureStore::Load(const std::string& folder) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  // A picture with its 2x copy, and its dark-theme copies when it has them.
  auto load = [&folder](const char* file, const char* file2x, int key, std::map<int, Sizes>& into,
                        std::map<int, Sizes>& darkInto) {
    Sizes own;
    own.one = Read(folder + file);
    // Without its normal picture nothing is stored, not even a dark copy, so Find returns null for
    // this key.
    if (!own.one.IsOk()) return;
    if (file2x) own.two = ReadCopy(folder + file2x, own.one, 2);
    into[key] = own;
    if (const DarkPicture* d = FindDarkPicture(file)) {
      Sizes dark;
      dark.one = ReadCopy(folder + d->dark, own.one, 1);
      // No dark entry is made without a dark 1x picture, so Choose falls back to the whole normal
      // pair.
      if (!dark.one.IsOk()) return;
      dark.two = ReadCopy(folder + d->dark2x, own.one, 2);
      darkInto[key] = dark;
    }
  };
  for (const PictureFile& p : kPictureFiles) load(p.file, p.file2x, p.resourceId, images_, darkImages_);
  for (int i = 0; i < 9; ++i) load(kToolbarPictures[i], kToolbarPictures2x[i], i, toolbar_, darkToolbar_);
  std::map<int, Sizes> noDark;
  for (const PictureFile& p : kProgramIcons) load(p.file, p.file2x, p.width, programIcons_, noDark);
  // The window manager picks from every size; a size drawn for itself
  // comes before a 2x copy of that size.
  std::map<int, wxImage> bySize;
  for (const auto& [size, icon] : programIcons_) bySize[icon.one.GetWidth()] = icon.one;
  for (const auto& [size, icon] : programIcons_) {
    // emplace keeps an entry already there: the 32 pixel copy of a 16 pixel icon is dropped when a
    // 32 pixel icon was loaded itself.
    if (icon.two.IsOk()) bySize.emplace(icon.two.GetWidth(), icon.two);
  }
  for (const auto& [size, image] : bySize) {
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    icons_.AddIcon(icon);
  }
}

const PictureStore::Sizes* PictureStore::Find(const std::map<int, Sizes>& in, int key) {
  auto it = in.find(key);
  return it != in.end() ? &it->second : nullptr;
}

const PictureStore::Sizes* PictureStore::Choose(const std::map<int, Sizes>& normal,
                                                const std::map<int, Sizes>& darkCopies, int key, bool dark) const {
  // The pair is chosen as a whole: a dark picture without a 2x copy gives an invalid 2x image, not
  // the normal one's.
  const Sizes* d = dark ? Find(darkCopies, key) : nullptr;
  return d ? d : Find(normal, key);
}

const wxImage& PictureStore::Picture(int resourceId, bool dark) const {
  const Sizes* s = Choose(images_, darkImages_, resourceId, dark);
  return s ? s->one : none_;
}

const wxImage& PictureStore::Picture2x(int resourceId, bool dark) const {
  const Sizes* s = Choose(images_, darkImages_, resourceId, dark);
  return s ? s->two : none_;
}

wxBitmapBundle PictureStore::PictureBundle(int resourceId) const {
  const Sizes* s = Find(images_, resourceId);
  return s ? Bundle(s->one, s->two) : wxBitmapBundle();
}

wxBitmapBundle PictureStore::ToolbarPicture(int index, bool dark) const {
  if (const Sizes* s = Choose(toolbar_, darkToolbar_, index, dark)) return Bundle(s->one, s->two);
  // A missing file still gives the toolbar a button of the right size.
  wxImage blank(kToolbarPictureWidth, kToolbarPictureHeight);
  // A new wxImage starts out black, so it is filled with light grey.
  blank.SetRGB(wxRect(0, 0, kToolbarPictureWidth, kToolbarPictureHeight), 220, 220, 220);
  return wxBitmap(blank);
}

wxBitmapBundle PictureStore::ProgramIcon(int size) const {
  const Sizes* s = Find(programIcons_, size);
  return s ? Bundle(s->one, s->two) : wxBitmapBundle();
}

PictureStore& Pictures() {
  // Made at the first call and shared by all callers; it stays empty until Load runs.
  static PictureStore store;
  return store;
}

}  // namespace qlx
