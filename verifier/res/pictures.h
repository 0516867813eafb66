// Which picture file holds each bitmap of the verifier, and its size in pixels.
// The files sit in this folder (drawn by make_pictures.py); loading them is the
// window code's business, this header only names them.
#pragma once

#include <string_view>

namespace qlx {

struct PictureFile {
  int resourceId;    // the bitmap's resource number
  const char* file;  // file name inside the pictures folder
  int width;
  int height;
  const char* file2x = nullptr;  // the same at twice the size, for 2x screens
};

// Banner traffic lights, report buttons, certificate viewer trust icons and
// the Trusted List dialog's two row images, each with its 2x copy.
inline constexpr PictureFile kPictureFiles[] = {
    {135, "bitmap135_light_green.png", 24, 62, "bitmap135_light_green_2x.png"},         // Trusted banner
    {136, "bitmap136_light_yellow.png", 24, 62, "bitmap136_light_yellow_2x.png"},        // Attention banner
    {137, "bitmap137_light_red.png", 24, 62, "bitmap137_light_red_2x.png"},           // Warning banner
    {138, "bitmap138_certificates.png", 40, 36, "bitmap138_certificates_2x.png"},        // ViewCertificatesButton
    {178, "bitmap178_lookup.png", 40, 36, "bitmap178_lookup_2x.png"},              // LookUpButton
    {157, "bitmap157_add_signer.png", 40, 36, "bitmap157_add_signer_2x.png"},          // AddTrustedButton
    {139, "bitmap139_delete_signer.png", 40, 36, "bitmap139_delete_signer_2x.png"},       // DeleteTrustedButton
    {165, "bitmap165_stop.png", 40, 36, "bitmap165_stop_2x.png"},                // AbortButton
    {161, "bitmap161_check_signed.png", 40, 36, "bitmap161_check_signed_2x.png"},        // CheckFileButton
    {164, "bitmap164_zip_folder.png", 40, 36, "bitmap164_zip_folder_2x.png"},          // UnzipButton
    {163, "bitmap163_run_exe.png", 40, 36, "bitmap163_run_exe_2x.png"},             // OpenOrRunButton
    {162, "bitmap162_recover.png", 40, 36, "bitmap162_recover_2x.png"},             // RecoverButton
    {141, "bitmap141_issuer_trusted.png", 32, 32, "bitmap141_issuer_trusted_2x.png"},          // trustState 0
    {142, "bitmap142_issuer_not_trusted.png", 32, 32, "bitmap142_issuer_not_trusted_2x.png"},  // trustState 3
    {158, "bitmap158_cert_expired.png", 32, 32, "bitmap158_cert_expired_2x.png"},              // trustState 1
    {159, "bitmap159_cert_not_yet_valid.png", 32, 32, "bitmap159_cert_not_yet_valid_2x.png"},  // trustState 2
    {169, "bitmap169_kept.png", 16, 16, "bitmap169_kept_2x.png"},      // image 0: kept row
    {168, "bitmap168_marked.png", 16, 16, "bitmap168_marked_2x.png"},  // image 1: marked for deletion
};

// Toolbar 128, left to right: Check Signature, Recover, Open or Run, Unzip,
// View Notary Certificates, Look up, Add, Delete, List All. 40 x 36 each
// (80 x 72 in the 2x copies), transparent background.
inline constexpr int kToolbarPictureWidth = 40;
inline constexpr int kToolbarPictureHeight = 36;
inline constexpr const char* kToolbarPictures[9] = {
    "toolbar128_1_check.png",   "toolbar128_2_recover.png",      "toolbar128_3_open_run.png",
    "toolbar128_4_unzip.png",   "toolbar128_5_certificates.png", "toolbar128_6_lookup.png",
    "toolbar128_7_add.png",     "toolbar128_8_delete.png",       "toolbar128_9_list_all.png",
};
inline constexpr const char* kToolbarPictures2x[9] = {
    "toolbar128_1_check_2x.png", "toolbar128_2_recover_2x.png",      "toolbar128_3_open_run_2x.png",
    "toolbar128_4_unzip_2x.png", "toolbar128_5_certificates_2x.png", "toolbar128_6_lookup_2x.png",
    "toolbar128_7_add_2x.png",   "toolbar128_8_delete_2x.png",       "toolbar128_9_list_all_2x.png",
};

// The program's icon in several sizes (window, About box, shortcuts).
inline constexpr PictureFile kProgramIcons[] = {
    {0, "program_icon_16.png", 16, 16, "program_icon_16_2x.png"},
    {0, "program_icon_32.png", 32, 32, "program_icon_32_2x.png"},
    {0, "program_icon_48.png", 48, 48, "program_icon_48_2x.png"},
    {0, "program_icon_128.png", 128, 128, "program_icon_128_2x.png"},
};

// Dark-theme copies, shown instead of `file` when the colour under the
// picture is dark: the same picture with the parts that are dark in it (the
// traffic lights' housing, the word "Signer") drawn light enough to stand out
// from a dark window colour. Each has its 2x copy; sizes are those of `file`.
struct DarkPicture {
  const char* file;    // the picture's own file (kPictureFiles, kToolbarPictures)
  const char* dark;    // its dark-theme copy
  const char* dark2x;  // the same at twice the size
};
inline constexpr DarkPicture kDarkPictures[] = {
    {"bitmap135_light_green.png", "bitmap135_light_green_dark.png", "bitmap135_light_green_dark_2x.png"},
    {"bitmap136_light_yellow.png", "bitmap136_light_yellow_dark.png", "bitmap136_light_yellow_dark_2x.png"},
    {"bitmap137_light_red.png", "bitmap137_light_red_dark.png", "bitmap137_light_red_dark_2x.png"},
    {"bitmap157_add_signer.png", "bitmap157_add_signer_dark.png", "bitmap157_add_signer_dark_2x.png"},
    {"bitmap139_delete_signer.png", "bitmap139_delete_signer_dark.png", "bitmap139_delete_signer_dark_2x.png"},
    {"toolbar128_7_add.png", "toolbar128_7_add_dark.png", "toolbar128_7_add_dark_2x.png"},
    {"toolbar128_8_delete.png", "toolbar128_8_delete_dark.png", "toolbar128_8_delete_dark_2x.png"},
};

// The dark-theme copy of picture file `file`, or nullptr when it has none.
constexpr const DarkPicture* FindDarkPicture(std::string_view file) {
  for (const DarkPicture& d : kDarkPictures) {
    if (file == d.file) return &d;
  }
  return nullptr;
}

// The entry of a bitmap resource number, or nullptr when there is none.
constexpr const PictureFile* FindPictureFile(int resourceId) {
  for (const PictureFile& p : kPictureFiles) {
    if (p.resourceId == resourceId) return &p;
  }
  return nullptr;
}

}  // namespace qlx
