// The texture atlas text: pages (a name line after a blank line or at the start, then "key: value" lines) and
// regions (a name line, then indented "key: value" lines such as "xy", "size", "bounds", "orig", "offset",
// "offsets", "rotate", "index").
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "skeleton/SkeletonRuntime.h"

namespace skel {

// Atlas text is parsed in one pass over its lines into pages and regions, after which the pages go
// to the createPage hook and the pixel rectangles become UVs. The hook runs before the UVs are
// worked out, so a page size it writes is the one they use. Both hooks live in this shared record
// and a null one is skipped. Atlas_CreateSingle bypasses the parser and createPage, yet its atlas
// still ends in Atlas_Release, which shows each page to releasePage before deleting it.
AtlasCallbacks g_AtlasCallbacks;

namespace {

// Dropping '\r' makes CRLF text parse like LF text. A line of nothing but blanks becomes empty,
// which Atlas_Create takes as a separator.
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return s.substr(a, b - a);
}

// Up to n comma-separated integers; the count read.
int Ints(const std::string& value, int* out, int n) {
    // Callers compare the count with n, so a short value leaves the region's fields as they were:
    // "10, x" with n = 2 gives 1.
    int count = 0;
    const char* p = value.c_str();
    while (count < n && *p) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // strtol leaves end at p when it finds no number; without this stop the text would be
        // counted as zeros.
        if (end == p)
            break;
        // The limit keeps the cast to int in range, and also the later sums of a position and a
        // size, at most 2000000000.
        out[count++] = int(std::clamp<long>(v, -1000000000L, 1000000000L));
        p = end;
        while (*p == ' ' || *p == ',')
            ++p;
    }
    return count;
}

} // namespace

// Names match exactly and the first of several equal ones wins. The pointer goes into the regions
// vector, so it lasts only while that vector is unchanged.
const AtlasRegion* Atlas::FindRegion(const std::string& name) const {
    for (const AtlasRegion& r : regions)
        if (r.name == name)
            return &r;
    return nullptr;
}

Atlas* Atlas_Create(const char* text, size_t length, const std::string& prefix, void* owner) {
    auto* atlas = new Atlas;
    atlas->owner = owner;
    std::vector<std::string> lines;
    {
        size_t start = 0;
        // Running to i == length emits a last line that has no newline; the text needs no
        // terminating zero.
        for (size_t i = 0; i <= length; ++i)
            if (i == length || text[i] == '\n') {
                lines.emplace_back(text + start, i - start);
                start = i + 1;
            }
    }
    bool blank = true;
    AtlasRegion* region = nullptr;
    for (const std::string& raw : lines) {
        const std::string line = Trim(raw);
        if (line.empty()) {
            blank = true;
            region = nullptr;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            // The empty check covers a "key: value" line ahead of the first page, which clears
            // blank. Example: "a.png", "size: 64,32", "hero", "xy: 2,4" gives a 64x32 page a.png
            // and a region hero on page 0.
            if (blank || atlas->pages.empty()) {
                atlas->pages.push_back(AtlasPage{line, 0, 0, nullptr});
                region = nullptr;
            } else {
                atlas->regions.push_back(AtlasRegion{});
                // Taken afresh after each push_back, which may move the earlier regions.
                region = &atlas->regions.back();
                region->name = line;
                region->page = int(atlas->pages.size()) - 1;
            }
            blank = false;
            continue;
        }
        blank = false;
        const std::string key = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
        int v[4] = {0, 0, 0, 0};
        // Without a current region the line belongs to the latest page, where only "size" is used.
        if (!region) {
            if (key == "size" && !atlas->pages.empty() && Ints(value, v, 2) == 2) {
                atlas->pages.back().width = v[0];
                atlas->pages.back().height = v[1];
            }
            continue;
        }
        if (key == "xy" && Ints(value, v, 2) == 2) {
            region->x = v[0];
            region->y = v[1];
        } else if (key == "size" && Ints(value, v, 2) == 2) {
            region->width = v[0];
            region->height = v[1];
        } else if (key == "bounds" && Ints(value, v, 4) == 4) {
            region->x = v[0];
            region->y = v[1];
            region->width = v[2];
            region->height = v[3];
        } else if (key == "orig" && Ints(value, v, 2) == 2) {
            region->originalWidth = v[0];
            region->originalHeight = v[1];
        } else if (key == "offset" && Ints(value, v, 2) == 2) {
            region->offsetX = float(v[0]);
            region->offsetY = float(v[1]);
        } else if (key == "offsets" && Ints(value, v, 4) == 4) {
            region->offsetX = float(v[0]);
            region->offsetY = float(v[1]);
            region->originalWidth = v[2];
            region->originalHeight = v[3];
        } else if (key == "rotate") {
            region->rotate = value == "true" || value == "90";
        } else if (key == "index" && Ints(value, v, 1) == 1) {
            region->index = v[0];
        }
    }
    // No hook has seen this atlas yet, so a plain delete is enough.
    if (atlas->pages.empty()) {
        delete atlas;
        return nullptr;
    }
    for (AtlasPage& page : atlas->pages)
        if (g_AtlasCallbacks.createPage)
            g_AtlasCallbacks.createPage(&page, prefix + page.name, owner);
    for (AtlasRegion& r : atlas->regions) {
        if (r.originalWidth == 0 && r.originalHeight == 0) {
            r.originalWidth = r.width;
            r.originalHeight = r.height;
        }
        const AtlasPage& page = atlas->pages[size_t(r.page)];
        // An unknown page size counts as 1, which avoids a division by zero and leaves the UVs in
        // pixels.
        const float pw = page.width > 0 ? float(page.width) : 1.0f, ph = page.height > 0 ? float(page.height) : 1.0f;
        // Example: a rotated region 8 wide and 32 high at 16,8 on a 64x32 page gets u = 0.25, v =
        // 0.25, u2 = 48/64 = 0.75 and v2 = 16/32 = 0.5.
        r.u = float(r.x) / pw;
        r.v = float(r.y) / ph;
        // A rotated region lies on the page turned by 90 degrees: its width runs down the page.
        r.u2 = float(r.x + (r.rotate ? r.height : r.width)) / pw;
        r.v2 = float(r.y + (r.rotate ? r.width : r.height)) / ph;
    }
    return atlas;
}

// Copies both records and takes UVs and original size as given, so the caller must fill them in
// first.
Atlas* Atlas_CreateSingle(const AtlasPage& page, const AtlasRegion& region) {
    auto* atlas = new Atlas;
    atlas->pages.push_back(page);
    atlas->regions.push_back(region);
    atlas->regions.back().page = 0;
    return atlas;
}

void Atlas_Release(Atlas* atlas) {
    if (!atlas)
        return;
    for (AtlasPage& page : atlas->pages)
        if (g_AtlasCallbacks.releasePage)
            g_AtlasCallbacks.releasePage(&page);
    delete atlas;
}

} // namespace skel
