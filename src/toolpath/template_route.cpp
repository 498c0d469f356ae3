// The template's route over the recorded runs, streamed as moves
// (toolpath/template_route.h).
//
// Coordinates are whole units of 0.0001 mm from the moment a pixel becomes a
// point, so the text, the figures and the comparisons of positions all see
// the same numbers.
#include "toolpath/template_route.h"

#include "geometry/file_turn.h"
#include "toolpath/final_owners.h"
#include "toolpath/layers.h"
#include "toolpath/move_stream.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

namespace domino {

namespace {

double distance_mm(ToolUnits x1, ToolUnits y1, ToolUnits x2, ToolUnits y2)
{
    const double dx = value_of_units(x2 - x1);
    const double dy = value_of_units(y2 - y1);
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

TemplateRoute::TemplateRoute(const RecordedPlots& plots, const RoutePicture& picture, const GcodeSettings& settings)
    : m_settings(settings)
    , m_picture(picture)
{
    const double d = picture.head_mm;
    if (settings.origin == GcodeOrigin::centre) {
        m_origin_x_mm = static_cast<double>(picture.file_width_px) * d / 2;
        m_origin_y_mm = static_cast<double>(picture.file_height_px) * d / 2;
    } else if (settings.origin == GcodeOrigin::tile) {
        m_origin_x_mm = -picture.corner_x_mm;
        m_origin_y_mm = -picture.corner_y_mm;
    }
    // Every coordinate lies within the picture's extent.
    const double extent_mm =
        static_cast<double>(std::max(picture.file_width_px, picture.file_height_px) + 1) * std::fabs(d);
    m_writable = tool_units(extent_mm).has_value() && d > 0;
    if (!m_writable)
        return;
    m_pip_layers = layer_depths(settings.depth_mm, settings.step_down_mm);
    m_separator_layers = layer_depths(settings.separator_depth_mm, settings.step_down_mm);

    // Each element's runs, in the element file's order (its numbers).
    std::map<int, ElementKind> kinds;
    for (const PlottedElement& e : plots.elements)
        kinds[e.element] = e.kind;
    std::map<int, std::vector<OwnedRun>> runs_of;
    for (const OwnedRun& run : final_owners(plots))
        runs_of[run.element].push_back(run);
    for (auto& [number, runs] : runs_of) {
        ElementPlan plan;
        plan.element = number;
        const auto kind = kinds.find(number);
        // A number that no element began is milled as a pip.
        const bool separator = kind != kinds.end() && kind->second == ElementKind::separator;
        plan.layers = separator ? &m_separator_layers : &m_pip_layers;
        plan.runs = std::move(runs);
        plan.starts = path_starts(plan.runs);
        for (const PathStart& start : plan.starts)
            plan.start_points.push_back(at(PathPoint{ start.column, plan.runs[start.run].row, true }));
        m_plans.push_back(std::move(plan));
    }
}

std::uint64_t TemplateRoute::expected_moves() const
{
    // A run is a cut and a step or two into the next row; the way back is
    // two moves; the plunge, the lift and the travel to the start.
    std::uint64_t moves = 16;
    for (const ElementPlan& plan : m_plans)
        moves += (3 * std::uint64_t{ plan.runs.size() } + 5) * plan.layers->size();
    return moves;
}

TemplateRoute::UnitPoint TemplateRoute::at(const PathPoint& point) const
{
    // Standing, the file shows the standing picture: column x, the row y
    // from the top. Lying, the standing point (x, y) is file column y and
    // row x from the bottom.
    const FilePixel pixel = FileTurn{ m_picture.lying, m_picture.file_height_px }.pixel(point.column, point.row);
    const double d = m_picture.head_mm;
    return UnitPoint{ units_of((static_cast<double>(pixel.column) + 0.5) * d - m_origin_x_mm),
                      units_of((static_cast<double>(pixel.rows_below) + 0.5) * d - m_origin_y_mm), point.lifted };
}

TemplateRoute::MilledElement TemplateRoute::lay_out(const ElementPlan& plan, ToolUnits x, ToolUnits y) const
{
    MilledElement milled;
    if (plan.starts.empty())
        return milled;
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < plan.start_points.size(); ++i) {
        const UnitPoint& p = plan.start_points[i];
        const UnitPoint& best = plan.start_points[nearest];
        if (distance_mm(x, y, p.x, p.y) < distance_mm(x, y, best.x, best.y))
            nearest = i;
    }
    const ElementRoute route = element_route(plan.runs, plan.starts[nearest]);
    for (const PathPoint& point : route.path)
        milled.path.push_back(at(point));
    for (const PathPoint& point : route.back)
        milled.back.push_back(at(point));
    milled.back_lifted = route.back_lifted;
    return milled;
}

std::vector<int> TemplateRoute::mill(MoveSink& sink) const
{
    std::vector<int> order;
    if (!m_writable)
        return order;
    MoveStream stream(sink);
    stream.begin_program(m_settings);
    std::vector<bool> taken(m_plans.size(), false);
    for (std::size_t step = 0; step < m_plans.size(); ++step) {
        const ToolPoint& here = stream.position();
        std::optional<std::size_t> best;
        double best_distance = 0;
        for (std::size_t i = 0; i < m_plans.size(); ++i) {
            if (taken[i])
                continue;
            double nearest = 0;
            for (std::size_t s = 0; s < m_plans[i].start_points.size(); ++s) {
                const UnitPoint& start = m_plans[i].start_points[s];
                const double distance = distance_mm(here.x, here.y, start.x, start.y);
                if (s == 0 || distance < nearest)
                    nearest = distance;
            }
            if (!best || nearest < best_distance) {
                best = i;
                best_distance = nearest;
            }
        }
        const std::size_t chosen = best.value_or(0);
        taken[chosen] = true;
        mill_element(stream, m_plans[chosen], lay_out(m_plans[chosen], here.x, here.y));
        order.push_back(m_plans[chosen].element);
    }
    stream.end_program(m_settings);
    return order;
}

void TemplateRoute::mill_in_file_order(MoveSink& sink) const
{
    if (!m_writable)
        return;
    MoveStream stream(sink);
    stream.begin_program(m_settings);
    for (const ElementPlan& plan : m_plans)
        mill_element(stream, plan, lay_out(plan, stream.position().x, stream.position().y));
    stream.end_program(m_settings);
}

// From where the head is (at the safe Z, or over the element before's end
// below the top face) up to the safe Z and over to the element's start, then
// every layer along its path, ending at its full depth over the path's end.
void TemplateRoute::mill_element(MoveStream& stream, const ElementPlan& plan, const MilledElement& e) const
{
    stream.set_element(-1);
    stream.rapid_to_z(units_of(m_settings.safe_z_mm));
    if (e.path.empty() || plan.layers->empty())
        return;
    stream.set_element(plan.element);
    stream.rapid_to_xy(e.path.front().x, e.path.front().y);
    stream.rapid_to_z(units_of(m_settings.retract_mm));
    const std::vector<ToolUnits>& layers = *plan.layers;
    layer(stream, e, layers[0], false);
    if (layers.size() == 1)
        return;
    // Every later layer moves as the second does, only deeper.
    std::vector<Move> second;
    stream.layer_begins(-layers[1], second);
    layer(stream, e, layers[1], true);
    for (std::size_t k = 2; k < layers.size(); ++k)
        stream.repeat_layer(LayerRepeat{ &second, -layers[1], -layers[0], -layers[k], -layers[k - 1] });
    stream.keep_no_layer();
}

// One layer at `depth` units: from where the head is (over the path's start
// above the top face, or at the layer before's depth over its end) to the
// depth at the start, then along the path.
void TemplateRoute::layer(MoveStream& stream, const MilledElement& e, ToolUnits depth, bool after_another) const
{
    const ToolUnits feed = units_of(m_settings.feed_mm_per_min);
    const ToolUnits plunge = units_of(m_settings.plunge_mm_per_min);
    const ToolUnits retract = units_of(m_settings.retract_mm);
    const UnitPoint& start = e.path.front();
    const UnitPoint& end = e.path.back();
    const ToolUnits z = -depth;
    const auto cut_to = [&](const UnitPoint& p) { stream.feed_to(ToolPoint{ p.x, p.y, stream.position().z }, feed); };
    const auto plunge_here = [&] { stream.feed_to(ToolPoint{ stream.position().x, stream.position().y, z }, plunge); };
    if (after_another && (end.x != start.x || end.y != start.y)) {
        if (e.back_lifted) {
            stream.rapid_to_z(retract);
            stream.rapid_to_xy(start.x, start.y);
        } else {
            for (const UnitPoint& p : e.back)
                cut_to(p);
        }
    }
    plunge_here();
    for (std::size_t i = 1; i < e.path.size(); ++i) {
        const UnitPoint& p = e.path[i];
        if (p.lifted) {
            stream.rapid_to_z(retract);
            stream.rapid_to_xy(p.x, p.y);
            plunge_here();
        } else {
            cut_to(p);
        }
    }
}

} // namespace domino
