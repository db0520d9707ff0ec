#pragma once
// Chains of transitions: each element runs its own chain of steps, a step names the step that
// follows it, and the run reports once when every chain has ended. Every transition of a run
// carries the run's tag, so the run can be stopped at once.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/display/display_object.h"
#include "engine/transition/easing.h"

namespace zef {

struct chain_params {
    double time = 500.0;
    engine::easing::Curve transition = engine::easing::linear;
    bool delta = false;
    std::optional<double> rotation, alpha, x, y, xScale, yScale;
};

struct chain_step {
    engine::DisplayObjectPtr element;
    chain_params params;
    std::optional<std::string> next;
    std::function<void()> onComplete;
    bool repeatLastChange = false;
    bool startFromCurrent = false;
};

// Element key -> step key -> step.
using chain_steps = std::map<std::string, std::map<std::string, chain_step>>;

class animationhelper : public std::enable_shared_from_this<animationhelper> {
public:
    static std::shared_ptr<animationhelper> newAnimationHelper(std::string tag);

    // Starts a run: every element's chain from `step`, or only `element`'s.
    void startAnimation(std::shared_ptr<chain_steps> steps, const std::optional<std::string>& element,
                        const std::string& step, std::function<void()> callback = nullptr);
    void startAnimationStep(const std::shared_ptr<chain_steps>& steps, const std::string& element, const std::string& step);
    void stopAnimation();

    std::string tag;
    int executedAnimationsCount = 0;
    std::function<void()> animationCompleteCallback;
    bool animationStopped = false;

private:
    explicit animationhelper(std::string t) : tag(std::move(t)) {}
    void prepare_next(const chain_step& s, chain_step& n);
};

// The module as the shared record holds it (`ah`): it makes the instances.
struct animationhelper_module {
    std::shared_ptr<animationhelper> newAnimationHelper(std::string tag) const {
        return animationhelper::newAnimationHelper(std::move(tag));
    }
};

}  // namespace zef
