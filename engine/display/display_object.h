#pragma once
// The display tree: every object that can be drawn, its transform and its place among its siblings.
//
// Positions are content units. An object's (x, y) is where its anchor point sits in its parent; the
// anchor is a fraction of its own width and height (anchorX, anchorY). Groups have no anchor of their
// own: a group's (x, y) is its origin, and its children are placed relative to it.
//
// Objects are held by std::shared_ptr. A group owns its children; a child knows its parent without
// owning it. Anything else that refers to an object (transitions, timers, touch focus) holds a
// std::weak_ptr and skips what has gone.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/geometry.h"

namespace engine {

class Group;
struct TouchEvent;
struct TapEvent;

enum class BlendMode { Normal, Add, Multiply, Screen };

struct Color {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    bool operator==(const Color&) const = default;
};

// Listener result: true when the touch was handled, which stops it here.
using TouchListener = std::function<bool(TouchEvent&)>;
using TapListener = std::function<bool(TapEvent&)>;

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
public:
    enum class Kind { Group, Container, Image, Rect, Line, Circle, Mesh, Text };

    explicit DisplayObject(Kind kind) : kind_(kind) {}
    virtual ~DisplayObject() = default;
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    Kind kind() const { return kind_; }
    bool isGroup() const { return kind_ == Kind::Group || kind_ == Kind::Container; }
    static const char* kindName(Kind kind);

    // Transform and look.
    double x = 0.0, y = 0.0;
    double xScale = 1.0, yScale = 1.0;  // negative mirrors
    double rotation = 0.0;              // degrees, clockwise on screen
    bool isVisible = true;
    bool isHitTestable = false;         // takes touches even while invisible or at alpha 0
    BlendMode blendMode = BlendMode::Normal;
    std::string name;

    double alpha() const { return alpha_; }
    void setAlpha(double a);  // kept within 0 and 1

    // The anchor point as a fraction of the object's size. Groups ignore it.
    double anchorX() const { return anchorX_; }
    double anchorY() const { return anchorY_; }
    void setAnchor(double ax, double ay) { anchorX_ = ax; anchorY_ = ay; }
    void setAnchorX(double ax) { anchorX_ = ax; }
    void setAnchorY(double ay) { anchorY_ = ay; }
    // The anchor that every new object starts with (the game makes it the top-left corner).
    static void setDefaultAnchor(double ax, double ay);
    static double defaultAnchorX();
    static double defaultAnchorY();

    // Unscaled size in content units. For a group it is the size of its children's bounds, and
    // writing it scales the group to that size.
    virtual double width() const { return width_; }
    virtual double height() const { return height_; }
    virtual void setWidth(double w) { width_ = w; }
    virtual void setHeight(double h) { height_ = h; }

    // Fill colour, for the objects that take one (images, rectangles, circles, meshes, text).
    virtual bool takesFill() const { return false; }
    bool hasFill() const { return fill_.has_value(); }
    Color fill() const { return fill_.value_or(Color{}); }
    void setFillColor(float r, float g, float b, float a = 1.0f) { fill_ = Color{r, g, b, a}; }
    void setFillColor(Color c) { fill_ = c; }
    // A colour matrix (4 rows of 5: r g b a offset) applied to the fill; empty for none.
    const std::vector<float>& colorMatrix() const { return colorMatrix_; }
    void setColorMatrix(std::vector<float> m) { colorMatrix_ = std::move(m); }

    // Place in the tree.
    Group* parent() const { return parent_; }
    void removeSelf();
    void toFront();
    void toBack();

    // Geometry after every parent's transform.
    Matrix localTransform() const;     // local coordinates -> parent coordinates
    Matrix contentTransform() const;   // local coordinates -> content coordinates
    virtual Bounds localBounds() const;  // bounds in the object's local coordinates
    Bounds contentBounds() const;
    double contentWidth() const { return contentBounds().width(); }
    double contentHeight() const { return contentBounds().height(); }
    Point localToContent(double lx, double ly) const;
    Point contentToLocal(double cx, double cy) const;
    // Alpha and visibility as drawn: the product of every parent's.
    double effectiveAlpha() const;
    bool effectivelyVisible() const;

    // Touches. A listener reporting true stops the touch here.
    int addTouchListener(TouchListener listener);
    int addTapListener(TapListener listener);
    void removeListener(int id);
    bool hasTouchListeners() const { return !touchListeners_.empty(); }
    bool hasTapListeners() const { return !tapListeners_.empty(); }
    bool dispatchTouch(TouchEvent& event);
    bool dispatchTap(TapEvent& event);
    // Is the content point on this object (its own shape, not its children)?
    virtual bool hitsPoint(double cx, double cy) const;

    // Free fields that game code keeps on an object (frame names, file paths, marks).
    nlohmann::json& props();
    const nlohmann::json* propsIfAny() const { return props_.get(); }

protected:
    // The offset of the object's own geometry from its (x, y): minus anchor times size.
    virtual Point anchorOffset() const;
    // The content point in local coordinates, or nothing when the object is scaled to nothing.
    std::optional<Point> touchedPoint(double cx, double cy) const;

private:
    friend class Group;
    Kind kind_;
    double alpha_ = 1.0;
    double anchorX_ = defaultAnchorX();
    double anchorY_ = defaultAnchorY();
    double width_ = 0.0, height_ = 0.0;
    std::optional<Color> fill_;
    std::vector<float> colorMatrix_;
    Group* parent_ = nullptr;
    struct Listener {
        int id;
        TouchListener touch;
        TapListener tap;
    };
    std::vector<Listener> touchListeners_;
    std::vector<Listener> tapListeners_;
    std::unique_ptr<nlohmann::json> props_;
};

using DisplayObjectPtr = std::shared_ptr<DisplayObject>;

// A group of children, drawn in order (the last on top).
class Group : public DisplayObject {
public:
    Group() : DisplayObject(Kind::Group) {}
    ~Group() override;

    // Inserting a child again moves it on top; a child of another group leaves that group.
    void insert(const DisplayObjectPtr& child);
    // Inserts at a position counted from 1 (clamped to the ends), as the display scripts do.
    void insertAt(int position, const DisplayObjectPtr& child);
    void remove(const DisplayObject* child);
    void removeAll();
    int numChildren() const { return static_cast<int>(children_.size()); }
    // The child at a position counted from 0.
    const DisplayObjectPtr& child(int index) const { return children_[static_cast<size_t>(index)]; }
    const std::vector<DisplayObjectPtr>& children() const { return children_; }
    int indexOf(const DisplayObject* child) const;  // -1 when absent

    double width() const override { return localBounds().width(); }
    double height() const override { return localBounds().height(); }
    void setWidth(double w) override;
    void setHeight(double h) override;
    Bounds localBounds() const override;
    bool hitsPoint(double, double) const override { return false; }

    // A bitmap mask: a picture centred at (x, y) in the group's space. The group shows where the mask
    // is light (its brightness times its alpha) and nowhere outside the picture.
    struct Mask {
        std::string path;  // full path of the mask picture
        double x = 0.0, y = 0.0, xScale = 1.0, yScale = 1.0;
    };
    const std::optional<Mask>& mask() const { return mask_; }
    void setMask(std::optional<Mask> mask) { mask_ = std::move(mask); }

protected:
    explicit Group(Kind kind) : DisplayObject(kind) {}
    Point anchorOffset() const override { return {0.0, 0.0}; }

private:
    friend class DisplayObject;
    std::vector<DisplayObjectPtr> children_;
    std::optional<Mask> mask_;
};

using GroupPtr = std::shared_ptr<Group>;

// A group that shows only what lies within its own width and height, centred on its anchor.
class Container : public Group {
public:
    Container(double w, double h) : Group(Kind::Container) { clipW_ = w; clipH_ = h; }
    double width() const override { return clipW_; }
    double height() const override { return clipH_; }
    void setWidth(double w) override { clipW_ = w; }
    void setHeight(double h) override { clipH_ = h; }
    Bounds localBounds() const override;
    Bounds clipRect() const;  // in local coordinates
    bool hitsPoint(double cx, double cy) const override;

private:
    double clipW_ = 0.0, clipH_ = 0.0;
};

// Finds the first object (depth first, in drawing order) that a predicate accepts.
DisplayObject* findObject(const DisplayObject& root, const std::function<bool(const DisplayObject&)>& pred);

}  // namespace engine
