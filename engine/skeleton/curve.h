#pragma once
// The easing between two keys of a timeline: linear, stepped (hold the first key) or a cubic
// bezier from (0, 0) to (1, 1) with the two inner control points of the export.

namespace engine {

class Curve {
public:
    enum class Type { Linear, Stepped, Bezier };

    static Curve linear() { return {}; }
    static Curve stepped();
    // Control points as exported: [cx1, cy1, cx2, cy2]. The x values are kept within 0..1 so that
    // the curve stays a function of time.
    static Curve bezier(float cx1, float cy1, float cx2, float cy2);

    Type type() const { return type_; }

    // Maps the linear progress p (0..1) between two keys to the eased progress.
    float apply(float p) const;

private:
    Type type_ = Type::Linear;
    float cx1_ = 0, cy1_ = 0, cx2_ = 1, cy2_ = 1;
};

}  // namespace engine
