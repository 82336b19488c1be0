// LeakSanitizer suppressions carried by the fuzz targets that reach GDK, Pango, fontconfig or
// gdk-pixbuf: those libraries keep their type systems and caches until exit on purpose. Built into
// the target, so it runs clean however it is started, not only under tools/test.sh's options.
// Include in one source file of a target.
#pragma once

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgtk-x11\n"
           "leak:libgdk-x11\n"
           "leak:libgdk_pixbuf\n"
           "leak:libglib-2.0\n"
           "leak:libgobject-2.0\n"
           "leak:libgio-2.0\n"
           "leak:libfontconfig\n"
           "leak:libpango\n"
           "leak:libcairo\n"
           "leak:libX11\n";
}
