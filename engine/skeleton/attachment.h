#pragma once
// What a slot shows: a region (one picture), a mesh of triangles on one bone, or a skinned mesh
// whose vertices are weighted over several bones. Attachments belong to the skins of the skeleton
// data and are shared by every skeleton made from it.
#include <string>
#include <vector>

namespace engine {

class Slot;

enum class AttachmentKind { Region, Mesh, SkinnedMesh };

class Attachment {
public:
    virtual ~Attachment() = default;

    AttachmentKind kind() const { return kind_; }
    // The key under which skins hold the attachment; slot setup, attachment keys and
    // Skeleton::setAttachment use it.
    const std::string& key() const { return key_; }
    // The name of the picture it shows: the export's "name" (or "path"), else the key. Image hooks
    // look pictures up by this name.
    const std::string& name() const { return name_; }

    float r = 1, g = 1, b = 1, a = 1;

protected:
    Attachment(AttachmentKind kind, std::string key, std::string name)
        : kind_(kind), key_(std::move(key)), name_(std::move(name)) {}

private:
    AttachmentKind kind_;
    std::string key_;
    std::string name_;
};

class RegionAttachment final : public Attachment {
public:
    RegionAttachment(std::string key, std::string name) : Attachment(AttachmentKind::Region, std::move(key), std::move(name)) {}

    // Placement of the picture's centre in its bone's space.
    float x = 0, y = 0;
    float scaleX = 1, scaleY = 1;
    float rotation = 0;  // degrees
    float width = 0, height = 0;

    // Writes the picture's corners in world space plus (x, y), as x1, y1, ... x4, y4: bottom left,
    // top left, top right, bottom right.
    void computeWorldVertices(float x, float y, const Slot& slot, std::vector<float>& out) const;
};

class MeshAttachment : public Attachment {
public:
    MeshAttachment(std::string key, std::string name) : MeshAttachment(AttachmentKind::Mesh, std::move(key), std::move(name)) {}

    // Texture coordinates of each vertex (u, v pairs, 0..1 over the picture) as exported, and the
    // ones in use, which updateUVs maps into the picture's area u, v to u2, v2 of its texture.
    std::vector<float> regionUVs;
    std::vector<float> uvs;
    std::vector<int> triangles;  // three vertex indices a triangle, counted from 0
    int hullLength = 0;          // number of vertices on the outline, as exported
    float width = 0, height = 0;
    float regionU = 0, regionV = 0, regionU2 = 1, regionV2 = 1;

    // Vertex positions in the bone's space, x, y pairs (plain meshes only).
    std::vector<float> vertices;

    int vertexCount() const { return static_cast<int>(regionUVs.size() / 2); }

    void updateUVs();

    // Writes the vertices in world space plus (x, y) as x1, y1, x2, y2 ...
    virtual void computeWorldVertices(float x, float y, const Slot& slot, std::vector<float>& out) const;

protected:
    MeshAttachment(AttachmentKind kind, std::string key, std::string name) : Attachment(kind, std::move(key), std::move(name)) {}
};

class SkinnedMeshAttachment final : public MeshAttachment {
public:
    SkinnedMeshAttachment(std::string key, std::string name)
        : MeshAttachment(AttachmentKind::SkinnedMesh, std::move(key), std::move(name)) {}

    // For each vertex: the number of bones n that move it, then n skeleton bone indices.
    std::vector<int> bones;
    // For each bone of each vertex, in the same order: x, y in that bone's space and the weight.
    std::vector<float> weights;

    // Positions come from the skeleton's bones; the slot's own bone is not used.
    void computeWorldVertices(float x, float y, const Slot& slot, std::vector<float>& out) const override;
};

}  // namespace engine
