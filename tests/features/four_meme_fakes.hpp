/*
 * Lets the launch controller run without a window: form values are plain fields that a test sets
 * before calling the controller and reads afterwards. Getters hand those fields out and setters
 * store what the controller writes, so key lines it has rewritten are what it reads in the next
 * step. Picture checks need a file on disk, so a second type writes one of a chosen size and
 * deletes it when destroyed.
 */
#pragma once
// The Four开盘 page as a plain record, and a picture file for the launch form.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "features/launch/four_meme.hpp"

namespace fourtest {

struct FakeFourMemeView : fourmeme::FourMemeView {
    std::map<fourmeme::Input, std::string> inputs{{fourmeme::Input::Name, "Launch Test"},
                                                  {fourmeme::Input::Symbol, "LTST"},
                                                  {fourmeme::Input::Description, "a token of the tests"},
                                                  {fourmeme::Input::BuyPercent, "50"}};
    std::map<fourmeme::Output, std::string> outputs;
    int raisedToken = 0;
    std::string tag = "Meme";
    bool timeChosen = false;
    int64_t startTime = 0;
    std::string image;
    int buyModel = fourmeme::kPercent;
    std::vector<std::string> lines;
    // Answer for both file choosers; empty plays a dialog closed without a choice.
    std::optional<std::string> importPath;
    // Keeps each path shown, in order, while image holds just the latest.
    std::vector<std::string> shownImages;

    std::string text(fourmeme::Input i) const override {
        // An input that was not set reads as empty text, and find leaves the map unchanged.
        auto it = inputs.find(i);
        return it == inputs.end() ? std::string() : it->second;
    }
    void setText(fourmeme::Output o, const std::string& t) override { outputs[o] = t; }
    int raisedTokenIndex() const override { return raisedToken; }
    std::string tagText() const override { return tag; }
    bool launchTimeChosen() const override { return timeChosen; }
    int64_t startTimeMs() const override { return startTime; }
    std::string imagePath() const override { return image; }
    void showImage(const std::string& path) override {
        image = path;
        shownImages.push_back(path);
    }
    int buyModelIndex() const override { return buyModel; }
    std::vector<std::string> keyLines() const override { return lines; }
    void setKeyLines(const std::vector<std::string>& l) override { lines = l; }
    std::optional<std::string> chooseImportFile() override { return importPath; }
    std::optional<std::string> choosePicture() override { return importPath; }
};

// A file of `size` bytes starting with the PNG signature, removed with the object.
struct PictureFile {
    std::string path;
    explicit PictureFile(size_t size, const std::string& name = "logo.png") {
        // Two live objects need a different size or name, or they share one path.
        path = (std::filesystem::temp_directory_path() /
                ("dravolk-" + std::to_string(::getpid()) + "-" + std::to_string(size) + "-" + name))
                   .string();
        // The length is passed because the zero bytes after the signature would otherwise end the
        // string early.
        std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        bytes.resize(size, '\0');
        // The temporary stream closes with the statement, so the file is complete before anyone
        // reads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~PictureFile() { std::remove(path.c_str()); }
};

}  // namespace fourtest
