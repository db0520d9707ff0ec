#pragma once
// Textures loaded once by path and kept until released (at every scene change). A picture is drawn
// from its "@2x" twin (the name with "@2x" before the extension) when the content scale reaches the
// twin scale and the twin exists.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

// The file to read for a picture at a content scale: its "@2x" twin when the scale is 1.6 or more
// and the twin exists, else the file itself.
std::string resolveTwin(const std::string& path, double contentScale);

class TextureCache {
public:
    struct Entry {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;  // pixels of the file read (a twin is twice the size)
        bool twin = false;          // read from the "@2x" twin
        bool failed = false;
    };

    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    void setRenderer(SDL_Renderer* renderer);
    void setContentScale(double scale) { scale_ = scale; }

    // Loads (once) and returns the texture of a picture; an entry with failed set when it cannot be read.
    const Entry& get(const std::string& path);
    // A texture of the picture with a colour matrix applied to every pixel.
    const Entry& getFiltered(const std::string& path, const std::vector<float>& matrix);
    void releaseAll();
    std::size_t memoryBytes() const { return bytes_; }
    int count() const { return static_cast<int>(entries_.size()); }

private:
    Entry load(const std::string& path, const std::vector<float>* matrix);
    SDL_Renderer* renderer_ = nullptr;
    double scale_ = 1.0;
    std::unordered_map<std::string, Entry> entries_;
    std::size_t bytes_ = 0;
};

}  // namespace engine
