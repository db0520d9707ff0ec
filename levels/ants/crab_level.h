#pragma once
// The crab level (ants02): the ants scene on a sandy beach. A crab walks the path; junk blocks it.
// A tap on the junk shows one number and three balloons carrying sums and differences; the
// balloon whose sum gives the number frees the junk. A wrong balloon hits the crab and changes its
// look. At the last waypoint a flower blooms and the crab bathes; the panel follows 8000 ms later.
#include <string>

#include "levels/ants/ants_level.h"

namespace zef {

// The shown number and the three balloons' equations (blue, green, red); exactly one gives it.
struct crab_task {
    int right_answer = 0;
    random_equation equation_1, equation_2, equation_3;
};

class crab_level : public ants_level {
public:
    static constexpr double kJunkScale = 0.7;
    static constexpr double kJunkBelow = 30.0;
    static constexpr double kFlowerBelow = 100.0;
    static constexpr double kFlowerScale = 1.5;
    static constexpr double kBalloonScale = 0.7;
    static constexpr double kEndMs = 8000.0;

    explicit crab_level(ants_row row) : ants_level(std::move(row)) {}

    static crab_task getEquation(int max);
    static std::optional<std::string> getNextBerrySkin(const std::string& skin);
    // The popup's skin for a junk picture.
    static std::string popup_skin(const std::string& junk);
    engine::DisplayObjectPtr getAnswerNumber(int value, const sheet_list& sheets) const;
    // The glyphs of an equation in a new group, from its top-left corner.
    engine::GroupPtr equation_picture(const random_equation& e) const;

protected:
    void createLevel(const sheet_list& sheets, const nlohmann::json& layers) override;
    void load_quiz_animations() override;
    void rest_at_stone() override;
    void open_quiz(const std::string& stone) override;
    void wrong_answer() override;
    void finish_level() override;
    void on_walker_event(const engine::Event& e) override;
    void on_walker_complete() override;

private:
    void build_junk(engine::Group& group, const std::string& layer_name, const nlohmann::json& asset,
                    const sheet_list& sheets);
    void build_flower(engine::Group& group, const nlohmann::json& asset, const std::shared_ptr<engine::Image>& image);
    engine::DisplayObjectPtr balloon_image(const std::shared_ptr<popup_state>& popup, const crab_task& task,
                                           const engine::Attachment& a);

    enum class walker_phase { walking, hit, ending };
    walker_phase phase_ = walker_phase::walking;
    animation_handle flower_;
    engine::GroupPtr flower_group_;
    bool ending_ = false;
};

}  // namespace zef
