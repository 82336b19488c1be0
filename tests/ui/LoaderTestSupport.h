// Helpers of the screen-loader tests: fixture packs built with the pack tool, a tree dump
// ("path type rect flags handlers", one widget a line) and an owner whose provider serves files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "UITestSupport.h"
#include "Widget.h"

inline std::string FixtureDir()
{
    return std::string(KOLVAR_TEST_DIR) + "/fixtures";
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A directory of this process's own under the build tree, so parallel test processes never share.
inline std::string ScratchDir()
{
    std::string dir = std::string(KOLVAR_BINARY_DIR) + "/tests/ui/scratch-" + std::to_string(getpid());
    std::string command = "mkdir -p '" + dir + "'";
    if (std::system(command.c_str()) != 0)
        return "";
    return dir;
}

// Builds a pack with mkkmp from (entry name, file) pairs; true when the tool succeeded.
inline bool BuildPack(const std::string& out, const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string command = std::string(KOLVAR_PYTHON) + " " + KOLVAR_SOURCE_DIR + "/tools/assets/mkkmp build '" + out + "'";
    for (const auto& e : entries)
        command += " --entry '" + e.first + "=" + e.second + "'";
    command += " >/dev/null";
    return std::system(command.c_str()) == 0;
}

inline std::string FlagText(const CWidget* w)
{
    std::string f;
    f += w->IsVisible() ? 'V' : '-';
    f += w->IsEnabled() ? 'E' : '-';
    f += w->IsTransparent() ? 'T' : '-';
    f += w->GetChildrenNotHit() ? 'C' : '-';
    return f;
}

inline std::string HandlerText(const CWidget* w)
{
    std::string h;
    auto add = [&h](const WidgetEventHandler& e, const char* name) {
        if (!e.IsEmpty())
            h += (h.empty() ? "" : ",") + std::string(name);
    };
    add(w->GetOnShow(), "onshow");
    add(w->GetOnHide(), "onhide");
    add(w->GetOnClone(), "onclone");
    add(w->GetOnCloned(), "oncloned");
    add(w->GetOnStartup(), "onstartup");
    add(w->GetOnShutdown(), "onshutdown");
    return h.empty() ? "-" : h;
}

inline void DumpTree(const CWidget* w, const std::string& parentPath, std::string& out)
{
    std::string path = parentPath.empty() ? Narrow(w->GetName()) : parentPath + "/" + Narrow(w->GetName());
    out += path + " " + Narrow(w->GetType()->GetName().GetText()) + " " + Rect(w->GetRect()) + " " + FlagText(w) +
           " " + HandlerText(w) + "\n";
    for (int i = 0; i < w->GetChildren().count; ++i)
        DumpTree(w->GetChildren().data[i], path, out);
}

inline std::string Dump(const CWidget* root)
{
    std::string out;
    if (root)
        DumpTree(root, "", out);
    return out;
}
