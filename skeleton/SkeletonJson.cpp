// Reads skeleton JSON text: "bones", "slots", "skins" (an array of {name, attachments} or an object of skins),
// "events" and "animations" (bone rotate/translate/scale/shear, slot attachment and colour, deform, event and
// draw-order timelines). Keys move linearly, stepped, or along a bezier curve: four numbers (relative to the two
// keys: "curve": [cx1, cy1, cx2, cy2], or "curve": cx1 with "c2", "c3", "c4") shared by every value of the key, or,
// in the newer layout, four absolute numbers (time, value, time, value) per value. Linked meshes share their parent
// mesh's vertices; paths are read as vertex attachments, and "path" constraints with their position, spacing and
// mix keys.
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "skeleton/SkeletonRuntime.h"

namespace skel {

namespace {

// A linked mesh waiting for its parent, which may be in a skin read later.
struct PendingLink {
    // Shares ownership with the skin that holds the same mesh, so filling it in later through this
    // pointer changes the attachment the skin already stores.
    std::shared_ptr<MeshAttachment> mesh;
    std::string skin, parent;
    int slot = 0;
    // When false, ResolveLinks leaves the mesh's deformSource null, which cuts it off from its
    // parent's deformation.
    bool inheritDeform = true;
};

// Working state handed through one read. The functions that fail return false or null after
// putting their message in error, and the caller stops at once, so the first message is the one
// reported. newLayout must be settled before any animation is read, because ReadCurve and the
// rotate keys depend on it.
struct Reader {
    const Atlas* atlas;
    float scale;
    std::string error;
    bool newLayout = false; // the text's format version is 4 or later: absolute bezier control points
    std::vector<PendingLink> links;
};

// Accepts a null or non-object o, so lookups can be chained without checks. A key whose JSON value
// is null also yields a null pointer and therefore reads as missing. The result is borrowed from
// the tree and must not be released by the caller.
json_object* Get(json_object* o, const char* key) {
    json_object* v = nullptr;
    if (o && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v))
        return v;
    return nullptr;
}

// Takes JSON numbers only: text such as "1.5" in quotes gives the fallback, and so does an
// infinite or not-a-number value.
float Float(json_object* o, const char* key, float fallback) {
    json_object* v = Get(o, key);
    if (!v || !(json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int)))
        return fallback;
    const double d = json_object_get_double(v);
    return std::isfinite(d) ? float(d) : fallback;
}

// Fractions are cut toward zero, so 2.9 reads as 2 and -2.9 as -2. The 2e9 limit keeps the
// conversion inside the range of int; anything larger gives the fallback.
int Int(json_object* o, const char* key, int fallback) {
    json_object* v = Get(o, key);
    if (!v || !(json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int)))
        return fallback;
    const double d = json_object_get_double(v);
    return std::isfinite(d) && std::fabs(d) < 2e9 ? int(d) : fallback;
}

// On failure *out is left untouched, so a caller can pass a field that already holds its default.
// The explicit length keeps text with embedded zero characters whole.
bool String(json_object* o, const char* key, std::string* out) {
    json_object* v = Get(o, key);
    if (!v || !json_object_is_type(v, json_type_string))
        return false;
    *out = std::string(json_object_get_string(v), size_t(json_object_get_string_len(v)));
    return true;
}

std::string StringOr(json_object* o, const char* key, const std::string& fallback) {
    std::string s;
    return String(o, key, &s) ? s : fallback;
}

bool Array(json_object* o, const char* key, json_object** out) {
    json_object* v = Get(o, key);
    if (!v || !json_object_is_type(v, json_type_array))
        return false;
    *out = v;
    return true;
}

// Yields one value for each array element, with 0 in place of a non-finite number, so positions in
// the result match positions in the text. Anything that is not an array gives an empty list.
std::vector<float> Floats(json_object* array) {
    std::vector<float> out;
    if (!array || !json_object_is_type(array, json_type_array))
        return out;
    const size_t n = json_object_array_length(array);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const double d = json_object_get_double(json_object_array_get_idx(array, i));
        out.push_back(std::isfinite(d) ? float(d) : 0.0f);
    }
    return out;
}

// Both characters have to be consumed for the result to count: with "fg" the conversion stops
// after the f, end is buf + 1, and the result is -1. Text too short for two characters at this
// position gives -1 as well.
int HexByte(const std::string& s, size_t at) {
    if (at + 2 > s.size())
        return -1;
    char buf[3] = {s[at], s[at + 1], 0};
    char* end = nullptr;
    const long v = std::strtol(buf, &end, 16);
    return end == buf + 2 ? int(v) : -1;
}

// "RRGGBBAA" (or "RRGGBB") into a colour; false when it is not such text.
bool ParseColour(const std::string& s, Colour* c, bool withAlpha) {
    // With withAlpha set, six-digit text fails, because the alpha byte lies past its end. With it
    // clear, alpha is 1 and digits after the sixth are ignored. *c is written only on success, so
    // callers keep their default colour on bad text. For example "ff800000" gives 1, 128/255, 0,
    // 0.
    const int r = HexByte(s, 0), g = HexByte(s, 2), b = HexByte(s, 4);
    const int a = withAlpha ? HexByte(s, 6) : 255;
    if (r < 0 || g < 0 || b < 0 || a < 0)
        return false;
    *c = Colour{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    return true;
}

// The vertices of a vertex attachment: unweighted when the array holds exactly 2 x vertex count values.
bool ReadVertices(json_object* map, VertexAttachment* a, int vertexCount, float scale, std::string* error) {
    // An attachment without a vertex array is accepted as an empty shape; a caller that needs
    // vertices has to test for the key itself, as the mesh branch does.
    json_object* arr = nullptr;
    if (!Array(map, "vertices", &arr)) {
        a->worldVerticesLength = 0;
        return true;
    }
    const std::vector<float> v = Floats(arr);
    // Counts floats of the posed result, two per vertex, whether or not the vertices are weighted.
    a->worldVerticesLength = vertexCount * 2;
    // Nothing in the text marks the weighted form, so the array length decides. Four vertices take
    // 8 numbers unweighted, while with one bone each the weighted form needs 4 x 5 = 20.
    if (v.size() == size_t(vertexCount) * 2) {
        a->vertices = v;
        for (float& f : a->vertices)
            f *= scale;
        return true;
    }
    // A weighted vertex is a bone count followed by that many groups of bone index, x, y and
    // weight. Counts and indices go to bones, the rest to vertices as triples. At scale 0.5 the
    // run 1, 5, 10, 20, 1 gives bones {1, 5} and vertices {5, 10, 1}; the weight is a proportion
    // and is not scaled.
    for (size_t i = 0; i < v.size();) {
        const int count = int(v[i++]);
        // Checked before the groups are read, so a count that asks for more numbers than remain
        // fails the read instead of running past the array.
        if (count < 0 || i + size_t(count) * 4 > v.size()) {
            *error = "bad weighted vertices in attachment \"" + a->name + "\"";
            return false;
        }
        a->bones.push_back(count);
        for (int k = 0; k < count; ++k) {
            a->bones.push_back(int(v[i]));
            a->vertices.push_back(v[i + 1] * scale);
            a->vertices.push_back(v[i + 2] * scale);
            a->vertices.push_back(v[i + 3]);
            i += 4;
        }
    }
    return true;
}

// Builds one attachment according to its "type", a region when none is given. The name passed in
// is the key under the slot; "name" in the map may override it, and "path" in turn defaults to
// that result. Null always comes with r.error set, and it makes ReadSkin abandon the whole
// skeleton. Slots must already be in data, since a clipping attachment looks up its end slot
// there.
AttachmentPtr ReadAttachment(Reader& r, const SkeletonData& data, json_object* map, const std::string& name) {
    const std::string type = StringOr(map, "type", "region");
    const std::string attName = StringOr(map, "name", name);
    const std::string path = StringOr(map, "path", attName);
    const float s = r.scale;
    if (type == "region") {
        auto a = std::make_shared<RegionAttachment>();
        a->kind = kAttachment_Region;
        a->name = attName;
        a->path = path;
        a->x = Float(map, "x", 0) * s;
        a->y = Float(map, "y", 0) * s;
        a->rotation = Float(map, "rotation", 0);
        a->scaleX = Float(map, "scaleX", 1);
        a->scaleY = Float(map, "scaleY", 1);
        a->width = Float(map, "width", 32) * s;
        a->height = Float(map, "height", 32) * s;
        std::string c;
        // A missing or malformed colour leaves the attachment's own default in place and is not an
        // error.
        if (String(map, "color", &c))
            ParseColour(c, &a->colour, true);
        a->atlas = r.atlas;
        // Reading without an atlas is allowed and leaves the region null. Once an atlas is given,
        // a path it does not contain fails the read.
        a->region = r.atlas ? r.atlas->FindRegion(path) : nullptr;
        if (r.atlas && !a->region) {
            r.error = "Region not found in atlas: " + path + " (region attachment: " + attName + ")";
            return nullptr;
        }
        // Takes no arguments and works from what the attachment holds, so it comes after the
        // placement, size and region have been set.
        a->UpdateOffset();
        return a;
    }
    if (type == "mesh" || type == "linkedmesh" || type == "skinnedmesh" || type == "weightedmesh") {
        auto a = std::make_shared<MeshAttachment>();
        a->kind = kAttachment_Mesh;
        a->name = attName;
        a->path = path;
        std::string c;
        if (String(map, "color", &c))
            ParseColour(c, &a->colour, true);
        a->width = Float(map, "width", 0) * s;
        a->height = Float(map, "height", 0) * s;
        a->atlas = r.atlas;
        a->region = r.atlas ? r.atlas->FindRegion(path) : nullptr;
        if (r.atlas && !a->region) {
            r.error = "Region not found in atlas: " + path + " (mesh attachment: " + attName + ")";
            return nullptr;
        }
        json_object* arr = nullptr;
        std::string parent;
        // A "mesh" that names a parent is treated exactly like a "linkedmesh". For the latter the
        // test stops before String runs and parent stays empty, which is why the name is looked up
        // again for the link below.
        if (type == "linkedmesh" || String(map, "parent", &parent)) {
            // Its vertices come from the parent when every skin has been read.
            PendingLink link;
            link.mesh = a;
            link.parent = StringOr(map, "parent", "");
            link.skin = StringOr(map, "skin", "default");
            // Two keys can carry this flag, "deform" being preferred over "timelines". When
            // neither is present the mesh follows its parent's deformation.
            json_object* inherit = Get(map, "deform");
            if (!inherit)
                inherit = Get(map, "timelines");
            link.inheritDeform = !inherit || json_object_get_boolean(inherit);
            // This function does not know which slot it is reading for; ReadSkin fills the number
            // in right after the call returns.
            link.slot = -1;
            r.links.push_back(std::move(link));
            // The mesh goes into the skin with its own region, colour and size but no geometry
            // yet. It must not be used as a source of vertices until ResolveLinks has run.
            return a;
        }
        if (!Array(map, "uvs", &arr)) {
            r.error = "mesh \"" + attName + "\" without uvs";
            return nullptr;
        }
        a->regionUVs = Floats(arr);
        // Drops a lone trailing number so that the values form whole u, v pairs: 9 values become
        // 8, which makes 4 vertices.
        a->regionUVs.resize(a->regionUVs.size() / 2 * 2);
        const int vertexCount = int(a->regionUVs.size() / 2);
        // ReadVertices would report success for a missing key, so its presence is tested here.
        if (!Get(map, "vertices")) {
            r.error = "mesh \"" + attName + "\" without vertices";
            return nullptr;
        }
        if (!ReadVertices(map, a.get(), vertexCount, s, &r.error))
            return nullptr;
        if (Array(map, "triangles", &arr)) {
            for (float f : Floats(arr)) {
                // Indices must fall within the vertices counted from the uvs: with 4 vertices, 0
                // to 3 pass and 4 fails the read. The test comes before the narrowing cast, which
                // would hide a negative or oversized value.
                if (f < 0 || f >= float(vertexCount)) {
                    r.error = "bad triangle index in mesh \"" + attName + "\"";
                    return nullptr;
                }
                a->triangles.push_back(uint16_t(f));
            }
            // Keeps whole triangles only: 7 indices are cut to 6.
            a->triangles.resize(a->triangles.size() / 3 * 3);
        }
        // The text counts hull vertices, the field counts floats, hence the doubling: a hull of 4
        // is stored as 8.
        a->hullLength = Int(map, "hull", 0) * 2;
        a->UpdateUVs();
        return a;
    }
    if (type == "boundingbox") {
        auto a = std::make_shared<BoundingBoxAttachment>();
        a->kind = kAttachment_BoundingBox;
        a->name = attName;
        a->path = path;
        // A mesh gets its vertex count from the uvs, but the shapes from here on state it
        // themselves. A negative count is raised to 0 because ReadVertices converts it to an
        // unsigned size.
        if (!ReadVertices(map, a.get(), std::max(0, Int(map, "vertexCount", 0)), s, &r.error))
            return nullptr;
        return a;
    }
    if (type == "clipping") {
        auto a = std::make_shared<ClippingAttachment>();
        a->kind = kAttachment_Clipping;
        a->name = attName;
        a->path = path;
        std::string end;
        if (String(map, "end", &end))
            a->endSlot = data.FindSlot(end);
        if (!ReadVertices(map, a.get(), std::max(0, Int(map, "vertexCount", 0)), s, &r.error))
            return nullptr;
        return a;
    }
    if (type == "path") {
        auto a = std::make_shared<PathAttachment>();
        a->kind = kAttachment_Path;
        a->name = attName;
        a->path = path;
        // An absent key leaves the attachment's default for the flag, as it does for constantSpeed
        // below.
        if (json_object* v = Get(map, "closed"))
            a->closed = json_object_get_boolean(v);
        if (json_object* v = Get(map, "constantSpeed"))
            a->constantSpeed = json_object_get_boolean(v);
        if (!ReadVertices(map, a.get(), std::max(0, Int(map, "vertexCount", 0)), s, &r.error))
            return nullptr;
        return a;
    }
    if (type == "point") {
        auto a = std::make_shared<PointAttachment>();
        a->kind = kAttachment_Point;
        a->name = attName;
        a->path = path;
        return a;
    }
    r.error = "Unknown attachment type: " + type + " (attachment: " + attName + ")";
    return nullptr;
}

// Reads {slot: {name: attachment}} into a new skin, which data owns once it is complete. A slot
// name that data does not know fails the read, while an entry that is not an object is passed
// over.
bool ReadSkin(Reader& r, SkeletonData& data, const std::string& name, json_object* attachments) {
    auto skin = std::make_unique<Skin>();
    skin->name = name;
    if (attachments && json_object_is_type(attachments, json_type_object)) {
        json_object_object_foreach(attachments, slotName, slotMap) {
            const SlotData* slot = data.FindSlot(slotName);
            if (!slot) {
                r.error = std::string("Skin slot not found: ") + slotName;
                return false;
            }
            if (!json_object_is_type(slotMap, json_type_object))
                continue;
            json_object_object_foreach(slotMap, attName, attMap) {
                // ReadAttachment adds at most one link per call, so a longer list afterwards means
                // that this attachment is linked and that the last entry is its own. The parent is
                // later searched for in this same slot.
                const size_t links = r.links.size();
                AttachmentPtr a = ReadAttachment(r, data, attMap, attName);
                if (!a)
                    return false;
                if (r.links.size() > links)
                    r.links.back().slot = slot->index;
                // Stored under the key from the text, not under the attachment's own name, which
                // may differ. Deform timelines and linked meshes find it by this key.
                skin->SetAttachment(slot->index, attName, a);
            }
        }
    }
    // The pointer is taken before the move below. Moving the unique_ptr hands over ownership
    // without relocating the Skin, so the pointer stays valid for as long as data.skins holds it.
    if (name == "default")
        data.defaultSkin = skin.get();
    data.skins.push_back(std::move(skin));
    return true;
}

// The curve of a key into the timeline (kinds and control points), for keys of stride values.
void ReadCurve(const Reader& r, json_object* key, Timeline* t, int stride) {
    // The number of curve kinds stored so far is the index of the key being read. This works only
    // if the function is called exactly once per key, in key order, on a timeline that started out
    // empty.
    const size_t k = t->curve.size();
    json_object* c = Get(key, "curve");
    uint8_t kind = kCurve_Linear;
    // Room for the largest case in use, a colour key: 4 values x 4 control numbers. A timeline
    // with a larger stride would need a bigger array.
    float points[16];
    int count = 0; // control numbers read: 4 (relative, shared) or 4 x stride (absolute)
    if (c && json_object_is_type(c, json_type_string)) {
        // Text other than "stepped" leaves the key linear.
        if (std::strcmp(json_object_get_string(c), "stepped") == 0)
            kind = kCurve_Stepped;
    } else if (c && json_object_is_type(c, json_type_array)) {
        const std::vector<float> v = Floats(c);
        // For two values such as x and y this is 8: four numbers for x followed by four for y.
        const size_t want = size_t(4 * std::max(stride, 1));
        // Newer texts give absolute points per value; older ones four fractions for the whole key.
        const bool absolute = r.newLayout || (stride > 1 && v.size() >= want);
        // Under the newer layout an array that is too short for every value matches neither
        // branch, so the key stays linear. With a stride of 1, four numbers could mean either
        // form, and only newLayout tells them apart.
        if (absolute && v.size() >= want) {
            kind = kCurve_Bezier;
            count = int(want);
        } else if (!absolute && v.size() >= 4) {
            kind = kCurve_BezierRelative;
            count = 4;
        }
        for (int i = 0; i < count; ++i)
            points[i] = v[size_t(i)];
    } else if (c && (json_object_is_type(c, json_type_double) || json_object_is_type(c, json_type_int))) {
        kind = kCurve_BezierRelative;
        count = 4;
        // The first number sits under "curve" itself, the other three under their own keys. The
        // defaults of 0, 1 and 1 apply to whichever of those are left out.
        points[0] = Float(key, "curve", 0);
        points[1] = Float(key, "c2", 0);
        points[2] = Float(key, "c3", 1);
        points[3] = Float(key, "c4", 1);
    }
    t->curve.push_back(kind);
    // Linear and stepped keys store no control points, so beziers can end before the last key.
    // Look at the key's kind before indexing into it.
    if (count == 0)
        return;
    const int n = std::max(stride, 1);
    // Growing up to this key fills earlier keys that have no curve with zeros and keeps the
    // position computable: value i of key k starts at (k x n + i) x 4. With two values per key,
    // value 1 of key 3 starts at (3 x 2 + 1) x 4 = 28.
    t->beziers.resize((k + 1) * size_t(n) * 4, 0.0f);
    // Four numbers are copied to every value of the key; otherwise each value takes its own group
    // of four. Readers of the timeline can therefore index both forms alike.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 4; ++j)
            t->beziers[(k * size_t(n) + size_t(i)) * 4 + size_t(j)] = count == 4 ? points[j] : points[i * 4 + j];
}

// Key times, values (scaled: the control values of absolute curves too) and curves.
void ReadKeys(const Reader& r, json_object* keys, Timeline* t, const std::vector<const char*>& fields,
              const std::vector<float>& defaults, float scale) {
    // The caller must have checked that keys is an array, and defaults must run parallel to
    // fields. A field missing from a key takes its default, which is multiplied by scale too; the
    // scale timeline, whose defaults are 1, passes a factor of 1.
    const size_t n = json_object_array_length(keys);
    const int stride = int(fields.size());
    for (size_t i = 0; i < n; ++i) {
        json_object* k = json_object_array_get_idx(keys, i);
        t->times.push_back(Float(k, "time", 0));
        for (size_t f = 0; f < fields.size(); ++f)
            t->values.push_back(Float(k, fields[f], defaults[f]) * scale);
        ReadCurve(r, k, t, stride);
        // Relative points are fractions between two keys and need no scaling. The test also keeps
        // the indexing below to keys that have stored points, since a linear key may have none.
        if (t->curve.back() == kCurve_Bezier)
            for (size_t v = 0; v < size_t(stride); ++v) {
                float* c = &t->beziers[(i * size_t(stride) + v) * 4];
                c[1] *= scale; // the control values, in the units of the key values
                c[3] *= scale;
            }
    }
}

// Deform keys of one attachment: each key's vertices (deltas from "offset" on, the rest zero) added to the
// setup vertices of an unweighted attachment, or to the bone-relative positions of a weighted one.
bool ReadDeform(Reader& r, const SkeletonData& data, const std::string& skinName, const std::string& slotName,
                const std::string& attName, json_object* keys, Timeline* t) {
    // The attachment is looked up by its key in the named skin. Skins have to be read and links
    // resolved before this, because the vertices found here become the base of every key.
    const Skin* skin = data.FindSkin(skinName);
    const SlotData* slot = data.FindSlot(slotName);
    const Attachment* a = skin && slot ? skin->GetAttachment(slot->index, attName) : nullptr;
    if (!a || !(a->kind == kAttachment_Mesh || a->kind == kAttachment_BoundingBox || a->kind == kAttachment_Path ||
                a->kind == kAttachment_Clipping)) {
        r.error = "Deform attachment not found: " + attName;
        return false;
    }
    const auto* va = static_cast<const VertexAttachment*>(a);
    t->kind = kTimeline_Deform;
    t->target = slot->index;
    // Borrowed: the skin inside data owns the attachment, so the timeline must not outlive that
    // data.
    t->attachment = va;
    const bool weighted = !va->bones.empty();
    // Weighted vertices hold x, y, weight per bone entry; deltas move x and y.
    const size_t entries = weighted ? va->vertices.size() / 3 : va->vertices.size() / 2;
    const size_t n = json_object_array_length(keys);
    for (size_t i = 0; i < n; ++i) {
        json_object* key = json_object_array_get_idx(keys, i);
        t->times.push_back(Float(key, "time", 0));
        // Each key starts from a full copy of the setup vertices, so the timeline holds finished
        // positions instead of deltas. A key without "vertices" therefore returns the shape to its
        // setup form.
        std::vector<float> v = va->vertices;
        json_object* arr = nullptr;
        if (Array(key, "vertices", &arr)) {
            const std::vector<float> deltas = Floats(arr);
            const int offset = Int(key, "offset", 0);
            for (size_t d = 0; d < deltas.size(); ++d) {
                // Added in 64 bits so that a large offset cannot overflow. Deltas that would land
                // past the last coordinate are dropped, and a negative offset drops all deltas of
                // the key.
                const int64_t at = int64_t(offset) + int64_t(d);
                if (at < 0 || size_t(at) >= entries * 2)
                    break;
                // Converts a position in a plain x, y list into one in x, y, weight triples,
                // skipping the weights. Position 5 is the y of the third entry: 5 / 2 x 3 + 5 % 2
                // = 7.
                const size_t index = weighted ? size_t(at) / 2 * 3 + size_t(at) % 2 : size_t(at);
                v[index] += deltas[d] * r.scale;
            }
        }
        t->deforms.push_back(std::move(v));
        // One curve serves all vertices of the key, hence a stride of 1 however many coordinates
        // there are.
        ReadCurve(r, key, t, 1);
    }
    return true;
}

// Deform timelines: {skin: {slot: {attachment: keys}}}, the keys as an array, or under "deform" in the newer
// layout.
bool ReadDeforms(Reader& r, SkeletonData& data, json_object* map, bool newer, const std::function<void(Timeline&&)>& finish) {
    // A missing section counts as success, so the caller can try each place where deform keys may
    // be without testing for it first.
    if (!map || !json_object_is_type(map, json_type_object))
        return true;
    json_object_object_foreach(map, skinName, skinMap) {
        if (!json_object_is_type(skinMap, json_type_object))
            continue;
        json_object_object_foreach(skinMap, slotName, slotMap) {
            if (!json_object_is_type(slotMap, json_type_object))
                continue;
            json_object_object_foreach(slotMap, attName, keys) {
                // The newer layout nests one level deeper, with the keys under "deform" inside
                // each attachment. An attachment entry without that key becomes null here and is
                // skipped by the next test.
                if (newer)
                    keys = Get(keys, "deform");
                if (!keys || !json_object_is_type(keys, json_type_array))
                    continue;
                Timeline t;
                if (!ReadDeform(r, data, skinName, slotName, attName, keys, &t))
                    return false;
                finish(std::move(t));
            }
        }
    }
    return true;
}

// A number of the first key present, else the fallback.
float FloatOf(json_object* o, const char* first, const char* second, float fallback) {
    // Presence of the first key decides. If it is there but is not a number, the fallback is used
    // and the second key is not consulted.
    return Get(o, first) ? Float(o, first, fallback) : Float(o, second, fallback);
}

// Path constraint keys of an animation: {constraint: {"position" | "spacing" | "mix": keys}}.
bool ReadPathKeys(Reader& r, const SkeletonData& data, json_object* map,
                  const std::function<void(Timeline&&)>& finish) {
    json_object_object_foreach(map, constraintName, keysByKind) {
        // An unknown constraint name fails the read, whereas an unknown kind of key beneath it is
        // only skipped.
        const auto found = std::find_if(data.pathConstraints.begin(), data.pathConstraints.end(),
                                        [&](const auto& p) { return p->name == constraintName; });
        if (found == data.pathConstraints.end()) {
            r.error = std::string("Path constraint not found: ") + constraintName;
            return false;
        }
        const PathConstraintData* c = found->get();
        if (!json_object_is_type(keysByKind, json_type_object))
            continue;
        json_object_object_foreach(keysByKind, kind, keys) {
            if (!json_object_is_type(keys, json_type_array))
                continue;
            Timeline t;
            // An index into the sorted list. The constraints must keep their order from here on,
            // or the timeline would drive a different one.
            t.target = int(found - data.pathConstraints.begin());
            const std::string k = kind;
            if (k != "position" && k != "spacing" && k != "mix")
                continue;
            const bool mix = k == "mix";
            t.kind = mix ? kTimeline_PathMix : k == "position" ? kTimeline_PathPosition : kTimeline_PathSpacing;
            // Lengths scale with the skeleton (the values of absolute curve points too); fractions do not.
            const bool scaled = t.kind == kTimeline_PathPosition ? c->positionMode == kPosition_Fixed
                                : t.kind == kTimeline_PathSpacing
                                    ? c->spacingMode == kSpacing_Length || c->spacingMode == kSpacing_Fixed
                                    : false;
            const float scale = scaled ? r.scale : 1;
            const size_t n = json_object_array_length(keys);
            for (size_t i = 0; i < n; ++i) {
                json_object* key = json_object_array_get_idx(keys, i);
                t.times.push_back(Float(key, "time", 0));
                if (mix) {
                    // The older single "translateMix" feeds both axes, and a key with only "mixX"
                    // passes it on to y. So {"translateMix": 0.5} gives 0.5 for both, and {"mixX":
                    // 0.3} gives 0.3 for both.
                    const float x = FloatOf(key, "mixX", "translateMix", 1);
                    t.values.insert(t.values.end(), {FloatOf(key, "mixRotate", "rotateMix", 1), x,
                                                     FloatOf(key, "mixY", "translateMix", x)});
                    ReadCurve(r, key, &t, 3);
                    continue;
                }
                // Older texts key the value under the kind's own name.
                t.values.push_back(FloatOf(key, "value", kind, 0) * scale);
                ReadCurve(r, key, &t, 1);
                // Mirrors ReadKeys: only absolute points carry values in the units of the key, at
                // positions 1 and 3 of each group of four. The times at 0 and 2 stay as they are.
                if (t.curve.back() == kCurve_Bezier) {
                    t.beziers[i * 4 + 1] *= scale;
                    t.beziers[i * 4 + 3] *= scale;
                }
            }
            finish(std::move(t));
        }
    }
    return true;
}

// Collects all timelines of one animation and hands it to data at the end. Names of bones, slots,
// constraints, attachments and events are resolved while reading, so those must be in data
// already. An unknown name fails the read, and the unfinished animation is dropped with its
// unique_ptr.
bool ReadAnimation(Reader& r, SkeletonData& data, const std::string& name, json_object* map) {
    auto anim = std::make_unique<Animation>();
    anim->name = name;
    float duration = 0;
    // Every timeline passes through here, so the duration covers all kinds, events and draw order
    // included. Only the last key time is looked at, which relies on keys being listed in time
    // order. A timeline without keys is still stored but adds nothing to the duration.
    const std::function<void(Timeline&&)> finish = [&](Timeline&& t) {
        if (!t.times.empty())
            duration = std::max(duration, t.times.back());
        anim->timelines.push_back(std::move(t));
    };
    if (json_object* bones = Get(map, "bones"); bones && json_object_is_type(bones, json_type_object)) {
        json_object_object_foreach(bones, boneName, boneMap) {
            const BoneData* bone = data.FindBone(boneName);
            if (!bone) {
                r.error = std::string("Bone not found: ") + boneName;
                return false;
            }
            if (!json_object_is_type(boneMap, json_type_object))
                continue;
            json_object_object_foreach(boneMap, kind, keys) {
                if (!json_object_is_type(keys, json_type_array))
                    continue;
                Timeline t;
                t.target = bone->index;
                const std::string k = kind;
                if (k == "rotate") {
                    t.kind = kTimeline_Rotate;
                    // Older texts key the angle as "angle" and turn the short way between keys; newer ones key
                    // it as "value" and turn as far as the values say.
                    t.wrapAngles = !r.newLayout;
                    const size_t n = json_object_array_length(keys);
                    for (size_t i = 0; i < n; ++i) {
                        json_object* key = json_object_array_get_idx(keys, i);
                        t.times.push_back(Float(key, "time", 0));
                        // Chosen key by key from what is present, independently of the layout
                        // flag. Angles are not lengths, so the skeleton scale is not applied.
                        t.values.push_back(Get(key, "angle") ? Float(key, "angle", 0) : Float(key, "value", 0));
                        ReadCurve(r, key, &t, 1);
                    }
                } else if (k == "translate") {
                    t.kind = kTimeline_Translate;
                    ReadKeys(r, keys, &t, {"x", "y"}, {0, 0}, r.scale);
                } else if (k == "scale") {
                    t.kind = kTimeline_Scale;
                    // Scale keys are factors: a missing axis means 1, and the skeleton scale must
                    // not be multiplied in.
                    ReadKeys(r, keys, &t, {"x", "y"}, {1, 1}, 1);
                } else if (k == "shear") {
                    t.kind = kTimeline_Shear;
                    ReadKeys(r, keys, &t, {"x", "y"}, {0, 0}, 1);
                } else {
                    // Kinds not listed above are dropped without an error, and nothing is added to
                    // the animation for them.
                    continue;
                }
                finish(std::move(t));
            }
        }
    }
    if (json_object* slots = Get(map, "slots"); slots && json_object_is_type(slots, json_type_object)) {
        json_object_object_foreach(slots, slotName, slotMap) {
            const SlotData* slot = data.FindSlot(slotName);
            if (!slot) {
                r.error = std::string("Slot not found: ") + slotName;
                return false;
            }
            if (!json_object_is_type(slotMap, json_type_object))
                continue;
            json_object_object_foreach(slotMap, kind, keys) {
                if (!json_object_is_type(keys, json_type_array))
                    continue;
                Timeline t;
                t.target = slot->index;
                const std::string k = kind;
                const size_t n = json_object_array_length(keys);
                if (k == "attachment") {
                    // Attachment keys switch at their time and are not blended, so no curves are
                    // read and the timeline's curve list stays empty. Names run parallel to times.
                    t.kind = kTimeline_Attachment;
                    for (size_t i = 0; i < n; ++i) {
                        json_object* key = json_object_array_get_idx(keys, i);
                        t.times.push_back(Float(key, "time", 0));
                        t.names.push_back(StringOr(key, "name", ""));
                    }
                } else if (k == "color" || k == "rgba") {
                    t.kind = kTimeline_Colour;
                    for (size_t i = 0; i < n; ++i) {
                        json_object* key = json_object_array_get_idx(keys, i);
                        Colour c;
                        // A key without a colour reads as opaque white. Malformed text leaves the
                        // default value of Colour.
                        ParseColour(StringOr(key, "color", "ffffffff"), &c, true);
                        t.times.push_back(Float(key, "time", 0));
                        t.values.insert(t.values.end(), {c.r, c.g, c.b, c.a});
                        // Channels already run from 0 to 1, so the control values of an absolute
                        // curve need no scaling here.
                        ReadCurve(r, key, &t, 4);
                    }
                } else {
                    continue;
                }
                finish(std::move(t));
            }
        }
    }
    if (json_object* paths = Get(map, "path"); paths && json_object_is_type(paths, json_type_object))
        if (!ReadPathKeys(r, data, paths, finish))
            return false;
    // Deform keys can sit under "deform", under "ffd" when "deform" is absent, or nested in
    // "attachments". The last is read in addition to the first two.
    json_object* deform = Get(map, "deform");
    if (!ReadDeforms(r, data, deform ? deform : Get(map, "ffd"), false, finish) ||
        !ReadDeforms(r, data, Get(map, "attachments"), true, finish))
        return false;
    json_object* events = nullptr;
    if (Array(map, "events", &events)) {
        Timeline t;
        t.kind = kTimeline_Event;
        const size_t n = json_object_array_length(events);
        for (size_t i = 0; i < n; ++i) {
            json_object* key = json_object_array_get_idx(events, i);
            // The definition has to exist, since the key points to it and takes its defaults from
            // it. data keeps ownership of the definition.
            const EventData* ed = data.FindEvent(StringOr(key, "name", ""));
            if (!ed) {
                r.error = "Event not found: " + StringOr(key, "name", "");
                return false;
            }
            Event e;
            e.data = ed;
            e.time = Float(key, "time", 0);
            // A key states only what differs from its definition. If the definition has an int of
            // 3 and the key gives none, the event carries 3; the string below follows the same
            // rule.
            e.intValue = Int(key, "int", ed->intValue);
            e.floatValue = Float(key, "float", ed->floatValue);
            e.hasString = String(key, "string", &e.stringValue);
            if (!e.hasString && ed->hasString) {
                e.stringValue = ed->stringValue;
                e.hasString = true;
            }
            t.times.push_back(e.time);
            t.events.push_back(e);
        }
        finish(std::move(t));
    }
    json_object* order = nullptr;
    // Either spelling of the key is accepted, and the second is tried only when the first is not
    // an array.
    if (Array(map, "drawOrder", &order) || Array(map, "draworder", &order)) {
        Timeline t;
        t.kind = kTimeline_DrawOrder;
        const size_t n = json_object_array_length(order);
        const int slotCount = int(data.slots.size());
        for (size_t i = 0; i < n; ++i) {
            json_object* key = json_object_array_get_idx(order, i);
            t.times.push_back(Float(key, "time", 0));
            std::vector<int> drawOrder;
            json_object* offsets = nullptr;
            // A key without "offsets" stores an empty vector, not a written-out list of slots, and
            // readers of the timeline must allow for that.
            if (Array(key, "offsets", &offsets)) {
                // Slots named in the offsets move by their offset; the others keep their order in the gaps.
                drawOrder.assign(size_t(slotCount), -1);
                std::vector<int> unchanged;
                int original = 0;
                const size_t m = json_object_array_length(offsets);
                bool bad = false;
                // Offsets must be listed in rising slot order, because original only moves
                // forward. With 4 slots and slot 0 offset by 2, place 2 receives slot 0, and slots
                // 1, 2 and 3 remain for the gaps, giving 1, 2, 0, 3.
                for (size_t j = 0; j < m && !bad; ++j) {
                    json_object* o = json_object_array_get_idx(offsets, j);
                    const SlotData* slot = data.FindSlot(StringOr(o, "slot", ""));
                    if (!slot) {
                        bad = true;
                        break;
                    }
                    // Slots passed over on the way to the named one have no offset of their own
                    // and are set aside in order.
                    while (original < slot->index)
                        unchanged.push_back(original++);
                    const int at = original + Int(o, "offset", 0);
                    // Rejects a place outside the list and one that an earlier offset has already
                    // taken; either would leave an order that does not hold each slot once.
                    if (at < 0 || at >= slotCount || drawOrder[size_t(at)] != -1)
                        bad = true;
                    else
                        drawOrder[size_t(at)] = original++;
                }
                if (bad) {
                    r.error = "bad draw order in animation \"" + name + "\"";
                    return false;
                }
                while (original < slotCount)
                    unchanged.push_back(original++);
                // Filling from the back while taking from the back keeps the remaining slots in
                // their original sequence.
                for (int j = slotCount - 1; j >= 0; --j)
                    if (drawOrder[size_t(j)] == -1) {
                        drawOrder[size_t(j)] = unchanged.back();
                        unchanged.pop_back();
                    }
            }
            t.drawOrders.push_back(std::move(drawOrder));
        }
        finish(std::move(t));
    }
    // Set only now, after the last timeline has gone through finish.
    anim->duration = duration;
    data.animations.push_back(std::move(anim));
    return true;
}

// Gives each linked mesh its parent's vertices, triangles and texture layout; a parent that is itself linked is
// resolved first.
bool ResolveLinks(Reader& r, const SkeletonData& data) {
    // Works in rounds, each settling the meshes whose parent is already complete. If A links to B
    // and B to a plain mesh C, the first round fills B and the second fills A. r.links is emptied
    // by the move.
    std::vector<PendingLink> pending = std::move(r.links);
    while (!pending.empty()) {
        std::vector<PendingLink> waiting;
        std::vector<const Attachment*> unresolved;
        // A snapshot of plain pointers, taken before the loop because moving a link into waiting
        // empties its mesh pointer. A parent filled earlier in the same round still counts as
        // unresolved, which merely delays its child by one round.
        for (const PendingLink& l : pending)
            unresolved.push_back(l.mesh.get());
        for (PendingLink& l : pending) {
            const Skin* skin = data.FindSkin(l.skin);
            if (!skin) {
                r.error = "Skin not found: " + l.skin;
                return false;
            }
            // The parent is looked up in the child's own slot, in the skin the link names. A mesh
            // that names itself is refused below, as is anything that is not a mesh.
            const Attachment* p = l.slot >= 0 ? skin->GetAttachment(l.slot, l.parent) : nullptr;
            if (!p || p->kind != kAttachment_Mesh || p == l.mesh.get()) {
                r.error = "Parent mesh not found: " + l.parent;
                return false;
            }
            const auto* parent = static_cast<const MeshAttachment*>(p);
            if (std::find(unresolved.begin(), unresolved.end(), parent) != unresolved.end()) {
                waiting.push_back(std::move(l));
                continue;
            }
            MeshAttachment& m = *l.mesh;
            m.parentMesh = parent;
            // These are copies, not references, so the parent has to be complete by now. Later
            // changes to the parent's geometry would not reach this mesh.
            m.bones = parent->bones;
            m.vertices = parent->vertices;
            m.worldVerticesLength = parent->worldVerticesLength;
            m.regionUVs = parent->regionUVs;
            m.triangles = parent->triangles;
            m.hullLength = parent->hullLength;
            // A size given in the text wins; the parent's is used only when both numbers are zero.
            if (m.width == 0 && m.height == 0) {
                m.width = parent->width;
                m.height = parent->height;
            }
            // The parent has been resolved before its child, so its own answer is already settled
            // here.
            m.deformSource = l.inheritDeform ? parent->DeformSource() : nullptr;
            // Needed even though the layout comes from the parent: this mesh has its own region,
            // found through its own path.
            m.UpdateUVs();
        }
        // A round that settles nothing would repeat forever, as with A linked to B and B to A. In
        // any other case pending shrinks, so the loop ends.
        if (waiting.size() == pending.size()) {
            r.error = "Parent mesh not found: " + waiting.front().parent; // linked meshes in a cycle
            return false;
        }
        pending = std::move(waiting);
    }
    return true;
}

// "path": [{name, order, bones, target, positionMode, spacingMode, rotateMode, rotation, position, spacing, the
// mixes}], kept in their order of application.
bool ReadPathConstraints(Reader& r, SkeletonData& data, json_object* list) {
    const size_t n = json_object_array_length(list);
    for (size_t i = 0; i < n; ++i) {
        json_object* m = json_object_array_get_idx(list, i);
        auto c = std::make_unique<PathConstraintData>();
        // The name is required because animations refer to constraints by it.
        if (!String(m, "name", &c->name)) {
            r.error = "path constraint without a name";
            return false;
        }
        c->order = Int(m, "order", 0);
        json_object* bones = nullptr;
        if (Array(m, "bones", &bones))
            for (size_t j = 0; j < json_object_array_length(bones); ++j) {
                json_object* b = json_object_array_get_idx(bones, j);
                const char* boneName = json_object_is_type(b, json_type_string) ? json_object_get_string(b) : "";
                const BoneData* bone = data.FindBone(boneName);
                if (!bone) {
                    r.error = std::string("Path bone not found: ") + boneName;
                    return false;
                }
                c->bones.push_back(bone);
            }
        const std::string target = StringOr(m, "target", "");
        // The target is a slot, not a bone, so slots must have been read before the constraints.
        c->target = data.FindSlot(target);
        if (!c->target) {
            r.error = "Path target slot not found: " + target;
            return false;
        }
        const std::string position = StringOr(m, "positionMode", "percent");
        const std::string spacing = StringOr(m, "spacingMode", "length");
        const std::string rotate = StringOr(m, "rotateMode", "tangent");
        c->positionMode = position == "fixed" ? kPosition_Fixed : kPosition_Percent;
        // An unrecognised mode name is not an error: spacing falls back to length, position to
        // percent and rotation to tangent.
        c->spacingMode = spacing == "fixed"          ? kSpacing_Fixed
                         : spacing == "percent"      ? kSpacing_Percent
                         : spacing == "proportional" ? kSpacing_Proportional
                                                     : kSpacing_Length;
        c->rotateMode = rotate == "chain"        ? kRotate_Chain
                        : rotate == "chainScale" ? kRotate_ChainScale
                                                 : kRotate_Tangent;
        c->offsetRotation = Float(m, "rotation", 0);
        // Lengths scale with the skeleton; fractions do not.
        c->position = Float(m, "position", 0) * (c->positionMode == kPosition_Fixed ? r.scale : 1);
        c->spacing = Float(m, "spacing", 0) *
                     (c->spacingMode == kSpacing_Length || c->spacingMode == kSpacing_Fixed ? r.scale : 1);
        // Older texts name the mixes "rotateMix" and "translateMix".
        c->mixRotate = FloatOf(m, "mixRotate", "rotateMix", 1);
        c->mixX = FloatOf(m, "mixX", "translateMix", 1);
        // Looks for "mixY", then "translateMix", then takes whatever x ended up with.
        c->mixY = FloatOf(m, "mixY", "translateMix", c->mixX);
        data.pathConstraints.push_back(std::move(c));
    }
    // Equal orders keep their sequence from the text. Sorting must be finished before any
    // animation is read, because path timelines store indices into this list.
    std::stable_sort(data.pathConstraints.begin(), data.pathConstraints.end(),
                     [](const auto& a, const auto& b) { return a->order < b->order; });
    return true;
}

// Sections are read in order of dependency, whatever their order in the text: the layout flag
// first, then bones, slots that refer to bones, events, constraints that need both bones and
// slots, skins, links, and finally animations, which refer to all of them. Moving a section up
// makes its lookups fail.
bool ReadData(Reader& r, SkeletonData& data, json_object* root) {
    if (json_object* skel = Get(root, "skeleton")) {
        data.width = Float(skel, "width", 0);
        data.height = Float(skel, "height", 0);
        // The format version ("4.1.20"): from 4 on, bezier points are absolute.
        std::string version;
        // The conversion stops at the first dot, so "4.1.20" gives 4. Without a version the older
        // layout is assumed.
        if (String(skel, "spine", &version))
            r.newLayout = std::atoi(version.c_str()) >= 4;
    }
    json_object* arr = nullptr;
    if (Array(root, "bones", &arr)) {
        const size_t n = json_object_array_length(arr);
        for (size_t i = 0; i < n; ++i) {
            json_object* b = json_object_array_get_idx(arr, i);
            auto bone = std::make_unique<BoneData>();
            // Equals the bone's position in data.bones, which is what bone timelines store as
            // their target.
            bone->index = int(i);
            if (!String(b, "name", &bone->name)) {
                r.error = "bone without a name";
                return false;
            }
            std::string parent;
            if (String(b, "parent", &parent)) {
                // Looks only among bones already read, so a parent has to be listed before its
                // children. A bone without a "parent" key is accepted as a root.
                bone->parent = data.FindBone(parent);
                if (!bone->parent) {
                    r.error = "Parent bone not found: " + parent;
                    return false;
                }
            }
            bone->length = Float(b, "length", 0) * r.scale;
            bone->x = Float(b, "x", 0) * r.scale;
            bone->y = Float(b, "y", 0) * r.scale;
            bone->rotation = Float(b, "rotation", 0);
            bone->scaleX = Float(b, "scaleX", 1);
            bone->scaleY = Float(b, "scaleY", 1);
            bone->shearX = Float(b, "shearX", 0);
            bone->shearY = Float(b, "shearY", 0);
            data.bones.push_back(std::move(bone));
        }
    }
    if (Array(root, "slots", &arr)) {
        const size_t n = json_object_array_length(arr);
        for (size_t i = 0; i < n; ++i) {
            json_object* s = json_object_array_get_idx(arr, i);
            auto slot = std::make_unique<SlotData>();
            // Skins, slot timelines and draw orders all refer to the slot by this position in the
            // list.
            slot->index = int(i);
            String(s, "name", &slot->name);
            const std::string boneName = StringOr(s, "bone", "");
            slot->bone = data.FindBone(boneName);
            if (!slot->bone) {
                r.error = "Slot bone not found: " + boneName;
                return false;
            }
            std::string c;
            if (String(s, "color", &c))
                ParseColour(c, &slot->colour, true);
            // The flag is set only when the text parses, so a malformed dark colour counts as
            // having none. Alpha digits are not read.
            if (String(s, "dark", &c))
                slot->hasDark = ParseColour(c, &slot->dark, false);
            String(s, "attachment", &slot->attachmentName);
            // An unknown blend name falls back to normal.
            const std::string blend = StringOr(s, "blend", "normal");
            slot->blendMode = blend == "additive" ? kBlend_Additive
                              : blend == "multiply" ? kBlend_Multiply
                              : blend == "screen" ? kBlend_Screen
                                                  : kBlend_Normal;
            data.slots.push_back(std::move(slot));
        }
    }
    if (json_object* events = Get(root, "events"); events && json_object_is_type(events, json_type_object)) {
        json_object_object_foreach(events, evName, evMap) {
            auto e = std::make_unique<EventData>();
            e->name = evName;
            e->intValue = Int(evMap, "int", 0);
            e->floatValue = Float(evMap, "float", 0);
            // Remembers whether a string was given at all, which lets a key without one inherit
            // it.
            e->hasString = String(evMap, "string", &e->stringValue);
            data.events.push_back(std::move(e));
        }
    }
    if (Array(root, "path", &arr) && !ReadPathConstraints(r, data, arr))
        return false;
    if (json_object* skins = Get(root, "skins")) {
        // Two layouts: an array of objects that carry their own names, or one object keyed by skin
        // name. Any other type is read as no skins.
        if (json_object_is_type(skins, json_type_array)) {
            const size_t n = json_object_array_length(skins);
            for (size_t i = 0; i < n; ++i) {
                json_object* s = json_object_array_get_idx(skins, i);
                if (!ReadSkin(r, data, StringOr(s, "name", ""), Get(s, "attachments")))
                    return false;
            }
        } else if (json_object_is_type(skins, json_type_object)) {
            json_object_object_foreach(skins, skinName, skinMap) {
                if (!ReadSkin(r, data, skinName, skinMap))
                    return false;
            }
        }
    }
    // Has to wait for the last skin, since a parent may be in any of them, and has to precede the
    // animations, since deform keys copy the vertices filled in here.
    if (!ResolveLinks(r, data))
        return false;
    if (json_object* anims = Get(root, "animations"); anims && json_object_is_type(anims, json_type_object)) {
        json_object_object_foreach(anims, animName, animMap) {
            if (!ReadAnimation(r, data, animName, animMap))
                return false;
        }
    }
    return true;
}

} // namespace

// Returns a new SkeletonData that the caller owns, or null with the reason in *error when error is
// given. Attachments keep the atlas pointer, so the atlas must outlive the result. The scale is
// applied to lengths while reading and is not stored separately here.
SkeletonData* SkeletonData_ReadJson(const char* text, size_t length, const Atlas* atlas, float scale,
                                    std::string* error) {
    // The JSON parser takes the length as an int, and this is the largest value that fits.
    if (length > size_t(0x7FFFFFFF)) {
        if (error)
            *error = "skeleton text too long";
        return nullptr;
    }
    json_tokener* tok = json_tokener_new();
    json_object* root = json_tokener_parse_ex(tok, text, int(length));
    // Fetched before the tokener is freed, because the error state lives inside it.
    const json_tokener_error jerr = json_tokener_get_error(tok);
    json_tokener_free(tok);
    if (!root || jerr != json_tokener_success || !json_object_is_type(root, json_type_object)) {
        if (error)
            *error = root ? "skeleton text is not a JSON object" : std::string("Invalid JSON: ") +
                                                                       json_tokener_error_desc(jerr);
        // Also reached with a null root, which json_object_put accepts.
        json_object_put(root);
        return nullptr;
    }
    Reader r{atlas, scale, {}, false, {}};
    auto* data = new SkeletonData;
    const bool ok = ReadData(r, *data, root);
    // The tree is no longer needed once ReadData returns, so this one release covers both success
    // and failure.
    json_object_put(root);
    if (!ok) {
        if (error)
            *error = r.error;
        // After a failure data may be half filled, with links still unresolved, so the whole of it
        // is discarded.
        delete data;
        return nullptr;
    }
    return data;
}

} // namespace skel
