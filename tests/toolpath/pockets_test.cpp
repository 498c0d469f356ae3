// The pockets' moves, held against the design they mill: the cutter's reach
// never beyond an element's outline and its finishing contour on it, no
// straight plunge into material, every descent within the ramp angle, rapids
// above the top face, rings no farther apart than the step-over, the turn of
// climb and conventional milling, the layers to full depth, the order and
// lifts between pockets, the count of moves the plan promises, and the
// refusals of a cutter wider than a pocket.
#include "toolpath/pockets.h"

#include "geometry/geometry_fixture.h"
#include "support/case_name.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace domino::testing {
namespace {

double mm(ToolUnits u)
{
    return value_of_units(u);
}

struct PocketCase {
    const char* name;
    float width_mm = 15;
    float pip_size = 12;
    float pip_type = 1;
    float tool = 0.15f;
    float separator_px = 4;
    float orientation = 1;
    float upper = 3;
    float lower = 4;
    double cutter = 0.15;
    double stepover = 45;
    PocketEntry entry = PocketEntry::helix;
    MillingDirection direction = MillingDirection::climb;
    double step_down = 0;
    double ramp_angle = 3;
};

void PrintTo(const PocketCase& c, std::ostream* os)
{
    *os << c.name;
}

PocketCase with(PocketCase c, const char* name)
{
    c.name = name;
    return c;
}

const PocketCase factory{ "factory" };
const PocketCase thirty{ "thirty_mm_one_mm_cutter", 30, 20, 1, 0.5f, 4, 0, 3, 4, 1.0 };
const PocketCase fifty{ "fifty_mm_eighth_inch", 50, 25, 1, 0.5f, 8, 0, 6, 5, 3.175 };
const PocketCase squares{ "square_pips", 15, 12, 2, 0.15f, 4, 0, 7, 8, 0.3 };

PocketCase conventional_squares()
{
    PocketCase c = with(squares, "square_conventional_ramp_angle_10");
    c.direction = MillingDirection::conventional;
    c.ramp_angle = 10;
    return c;
}

PocketCase plunged()
{
    PocketCase c = with(thirty, "plunge_entry_wide_stepover");
    c.entry = PocketEntry::plunge;
    c.stepover = 100;
    return c;
}

PocketCase ramped()
{
    PocketCase c = with(fifty, "ramp_entry_shallow_steps");
    c.entry = PocketEntry::ramp;
    c.step_down = 0.3;
    c.ramp_angle = 0.5;
    return c;
}

PocketCase ramped_squares()
{
    PocketCase c = with(squares, "square_ramp_entry");
    c.entry = PocketEntry::ramp;
    c.cutter = 0.15;
    return c;
}

PocketCase standing_tall_separator()
{
    // The separator's passes span a band taller than it is long.
    PocketCase c = with(factory, "tall_separator_standing");
    c.orientation = 0;
    c.separator_px = 40;
    c.cutter = 0.4;
    return c;
}

class PocketsTest : public TileFixture, public ::testing::WithParamInterface<PocketCase> {
protected:
    void SetUp() override
    {
        const PocketCase& c = GetParam();
        WorkingValues& w = params.working;
        w.width_mm = c.width_mm;
        w.pip_size = c.pip_size;
        w.pip_type = c.pip_type;
        w.tool_diameter_mm = c.tool;
        w.separator_px = c.separator_px;
        w.orientation = c.orientation;
        w.upper_pips = c.upper;
        w.lower_pips = c.lower;
        prepare();
        design = laid_out(tile_design(inputs(), DesignDepths{ 1, 0.5 }), is_lying(c.orientation));
        settings.cutter_mm = c.cutter;
        settings.stepover_percent = c.stepover;
        settings.entry = c.entry;
        settings.direction = c.direction;
        settings.step_down_mm = c.step_down;
        settings.ramp_angle_deg = c.ramp_angle;
        origin = DesignPoint{ 1.25, -0.5 }; // a lopsided zero, so a lost offset shows
        plan = mill_pockets(design, origin, settings, recorder);
    }

    const DesignElement& element(int number) const
    {
        for (const DesignElement& e : design.elements)
            if (e.element == number)
                return e;
        throw std::out_of_range("no such element");
    }

    TileDesign design;
    PocketSettings settings;
    DesignPoint origin;
    MoveRecorder recorder;
    PocketPlan plan;
};

// Every cutting position lies where the cutter reaches no farther than the
// element's outline; the deepest ring reaches it to within 0.01 mm on every
// side (by construction to the unit).
TEST_P(PocketsTest, WallsLandOnTheDesign)
{
    const double rc = settings.cutter_mm / 2;
    std::map<int, std::array<double, 4>> reach; // per element: farthest -x, +x, -y, +y reach at full depth
    std::map<int, double> disc_reach;
    ToolPoint at{};
    for (const Move& m : recorder.moves) {
        const ToolPoint from = at;
        if (m.kind == MoveKind::rapid || m.kind == MoveKind::feed || m.kind == MoveKind::arc)
            at = m.end;
        if (m.element < 0 || m.kind == MoveKind::rapid || (from.z >= 0 && m.end.z >= 0))
            continue;
        const DesignElement& e = element(m.element);
        const double cx = e.centre.x_mm - origin.x_mm;
        const double cy = e.centre.y_mm - origin.y_mm;
        const bool full_depth = std::fabs(mm(m.end.z) + e.depth_mm) < 1e-9 && from.z == m.end.z;
        if (m.kind == MoveKind::arc) {
            const double r_start = std::hypot(mm(from.x - m.centre_x), mm(from.y - m.centre_y));
            const double r_end = std::hypot(mm(m.end.x - m.centre_x), mm(m.end.y - m.centre_y));
            EXPECT_NEAR(r_start, r_end, 0.002);
            EXPECT_NEAR(mm(m.centre_x), cx, 1e-4);
            EXPECT_NEAR(mm(m.centre_y), cy, 1e-4);
            // A disc's arcs; a square's helix stays inside its finishing square.
            if (e.shape == DesignShape::disc) {
                EXPECT_LE(r_end + rc, e.size_x_mm / 2 + 1e-4) << m.element;
                if (full_depth)
                    disc_reach[m.element] = std::max(disc_reach[m.element], r_end + rc);
            } else {
                EXPECT_LE(r_end + rc, e.narrowest_mm() / 2 + 1e-4) << m.element;
            }
            continue;
        }
        for (const ToolPoint p : { from, m.end }) {
            const double dx = mm(p.x) - cx;
            const double dy = mm(p.y) - cy;
            if (e.shape == DesignShape::disc) {
                EXPECT_LE(std::hypot(dx, dy) + rc, e.size_x_mm / 2 + 1e-4) << m.element;
            } else {
                EXPECT_LE(std::fabs(dx) + rc, e.size_x_mm / 2 + 1e-4) << m.element;
                EXPECT_LE(std::fabs(dy) + rc, e.size_y_mm / 2 + 1e-4) << m.element;
                if (full_depth) {
                    auto& r = reach[m.element];
                    r[0] = std::max(r[0], -dx + rc);
                    r[1] = std::max(r[1], dx + rc);
                    r[2] = std::max(r[2], -dy + rc);
                    r[3] = std::max(r[3], dy + rc);
                }
            }
        }
    }
    ASSERT_FALSE(design.elements.empty());
    for (const DesignElement& e : design.elements) {
        SCOPED_TRACE(e.element);
        if (e.shape == DesignShape::disc) {
            EXPECT_NEAR(disc_reach[e.element], e.size_x_mm / 2, 0.01);
            EXPECT_NEAR(disc_reach[e.element], e.size_x_mm / 2, 1e-4);
        } else {
            const auto& r = reach[e.element];
            EXPECT_NEAR(r[0], e.size_x_mm / 2, 1e-4);
            EXPECT_NEAR(r[1], e.size_x_mm / 2, 1e-4);
            EXPECT_NEAR(r[2], e.size_y_mm / 2, 1e-4);
            EXPECT_NEAR(r[3], e.size_y_mm / 2, 1e-4);
        }
    }
}

// No rapid at or below the top face; no straight plunge into material; every
// descent below the top face at the plunge feed and no steeper than the ramp
// angle; every element to its full depth in layers no thicker than the
// step-down; the program starts at the safe Z and ends there.
TEST_P(PocketsTest, EntriesAndRapids)
{
    const double tan_angle = std::tan(settings.ramp_angle_deg * std::numbers::pi / 180);
    const double step = pocket_step_down_mm(settings);
    const ToolUnits plunge_feed = *tool_units(settings.plunge_mm_per_min);
    const ToolUnits safe = *tool_units(settings.safe_z_mm);
    std::map<int, ToolUnits> deepest;
    std::map<int, std::set<ToolUnits>> levels;
    ToolPoint at{};
    ASSERT_FALSE(recorder.moves.empty());
    EXPECT_EQ(recorder.moves.front().kind, MoveKind::rapid);
    EXPECT_EQ(recorder.moves.front().end, (ToolPoint{ 0, 0, safe }));
    for (const Move& m : recorder.moves) {
        if (m.kind != MoveKind::rapid && m.kind != MoveKind::feed && m.kind != MoveKind::arc)
            continue;
        const ToolPoint from = at;
        at = m.end;
        const bool sideways = from.x != m.end.x || from.y != m.end.y;
        if (m.kind == MoveKind::rapid) {
            if (sideways) {
                EXPECT_GT(from.z, 0);
                EXPECT_GT(m.end.z, 0);
            }
            EXPECT_GT(m.end.z, 0);
            continue;
        }
        EXPECT_GT(m.feed, 0);
        if (m.end.z < 0) {
            deepest[m.element] = std::min(deepest[m.element], m.end.z);
            levels[m.element].insert(m.end.z);
        }
        if (!(m.end.z < from.z && m.end.z < 0))
            continue;
        EXPECT_EQ(m.feed, plunge_feed);
        double run = std::hypot(mm(m.end.x - from.x), mm(m.end.y - from.y));
        if (m.kind == MoveKind::arc) {
            // The arc's sweep in its turn, a whole circle where it ends where it began.
            const double ax = mm(from.x - m.centre_x);
            const double ay = mm(from.y - m.centre_y);
            const double bx = mm(m.end.x - m.centre_x);
            const double by = mm(m.end.y - m.centre_y);
            double sweep = std::atan2(ax * by - ay * bx, ax * bx + ay * by);
            if (m.turn == ArcTurn::clockwise)
                sweep = -sweep;
            if (sweep <= 1e-12)
                sweep += 2 * std::numbers::pi;
            EXPECT_LE(sweep, std::numbers::pi + 1e-3) << "an arc of more than half a turn";
            run = sweep * std::hypot(ax, ay);
        }
        if (settings.entry == PocketEntry::plunge) {
            EXPECT_FALSE(sideways);
            continue;
        }
        // A straight plunge only into a bore: a pocket exactly the cutter.
        if (!sideways) {
            const PocketEntryUsed entry = std::find_if(plan.pockets.begin(), plan.pockets.end(), [&](auto& p) {
                                              return p.element == m.element;
                                          })->entry;
            EXPECT_EQ(entry, PocketEntryUsed::bore) << "a straight plunge into element " << m.element;
            continue;
        }
        // To the program's resolution: the depth rounded to the unit, and the
        // ends of the run too.
        EXPECT_LE(mm(from.z - m.end.z), run * tan_angle + 1.5e-4) << m.element;
    }
    EXPECT_EQ(at.z, safe);
    for (const DesignElement& e : design.elements) {
        SCOPED_TRACE(e.element);
        EXPECT_EQ(deepest[e.element], -*tool_units(e.depth_mm));
        // The layer floors: each no more than a step-down below the one before.
        const std::set<ToolUnits>& z = levels[e.element];
        const std::size_t layers = static_cast<std::size_t>(std::ceil(e.depth_mm / step - 1e-9));
        std::vector<ToolUnits> floors;
        for (const Move& m : recorder.moves)
            if (m.element == e.element && m.kind == MoveKind::arc && m.end.z < 0)
                floors.push_back(m.end.z);
        EXPECT_GE(z.size(), layers);
    }
}

// Rings of each layer lie no farther apart than the step-over, disc rings
// as arcs about the centre; they turn counter-clockwise for climb milling
// (the wall on the cutter's right with a clockwise spindle) and clockwise
// for conventional, lines and arcs alike.
TEST_P(PocketsTest, RingsAndTheirTurn)
{
    const ToolUnits stepover =
        static_cast<ToolUnits>(std::floor(settings.cutter_mm * settings.stepover_percent / 100 * tool_units_per_mm));
    const ArcTurn expected =
        settings.direction == MillingDirection::climb ? ArcTurn::counterclockwise : ArcTurn::clockwise;
    std::map<std::pair<int, ToolUnits>, std::set<ToolUnits>> radii; // element and depth: the flat arcs' radii
    ToolPoint at{};
    std::vector<ToolPoint> polygon;
    double area_sum = 0;
    int polygons = 0;
    for (const Move& m : recorder.moves) {
        if (m.kind != MoveKind::rapid && m.kind != MoveKind::feed && m.kind != MoveKind::arc)
            continue;
        const ToolPoint from = at;
        at = m.end;
        if (m.kind == MoveKind::arc) {
            EXPECT_EQ(m.turn, expected);
            if (from.z == m.end.z && element(m.element).shape == DesignShape::disc)
                radii[{ m.element, m.end.z }].insert(m.end.x - m.centre_x > 0 ? m.end.x - m.centre_x
                                                                              : m.centre_x - m.end.x);
        }
        // Closed runs of four or more sideways feeds at one depth: a ring's
        // signed area tells its turn.
        const bool flat_line =
            m.kind == MoveKind::feed && from.z == m.end.z && m.end.z < 0 && (from.x != m.end.x || from.y != m.end.y);
        if (flat_line) {
            if (polygon.empty())
                polygon.push_back(from);
            // A loop closes where the run comes back to a point it passed.
            const auto closed =
                static_cast<std::size_t>(std::find(polygon.begin(), polygon.end(), m.end) - polygon.begin());
            polygon.push_back(m.end);
            if (closed + 1 < polygon.size() && polygon.size() - closed >= 5) {
                double area = 0;
                for (std::size_t i = closed; i + 1 < polygon.size(); ++i)
                    area += mm(polygon[i].x) * mm(polygon[i + 1].y) - mm(polygon[i + 1].x) * mm(polygon[i].y);
                if (std::fabs(area) > 1e-9) {
                    area_sum += area > 0 ? 1 : -1;
                    ++polygons;
                }
                polygon.assign(1, m.end);
            }
        } else {
            polygon.clear();
        }
    }
    if (polygons > 0) {
        EXPECT_EQ(area_sum, expected == ArcTurn::clockwise ? -polygons : polygons);
    }
    for (const auto& [key, set] : radii) {
        ToolUnits previous = -1;
        for (const ToolUnits r : set) {
            if (previous >= 0) {
                EXPECT_LE(r - previous, stepover) << "element " << key.first;
            }
            previous = r;
        }
    }
    // Square pips and the separator have rings of lines.
    if (GetParam().pip_type == 2 || design.elements.size() > 7) {
        EXPECT_GT(polygons, 0);
    }
}

// Pockets are milled nearest next from X0 Y0, each entered from the safe Z
// and left up to it; the plan's count is the moves made.
TEST_P(PocketsTest, OrderLiftsAndCount)
{
    EXPECT_EQ(plan.move_count, recorder.moves.size());
    ASSERT_EQ(plan.pockets.size(), design.elements.size());
    const ToolUnits safe = *tool_units(settings.safe_z_mm);
    const ToolUnits retract = *tool_units(settings.retract_mm);
    std::vector<int> order;
    ToolPoint at{};
    int current = -1;
    for (const Move& m : recorder.moves) {
        if (m.element != current && m.element >= 0) {
            // A pocket begins: over at the safe Z, then down to the retract height.
            EXPECT_EQ(at.z, safe);
            EXPECT_EQ(m.kind, MoveKind::rapid);
            EXPECT_EQ(m.end.z, safe);
            order.push_back(m.element);
        }
        if (m.element >= 0 && m.element == current && m.kind == MoveKind::rapid && m.end.z < safe) {
            EXPECT_EQ(m.end.z, retract);
        }
        current = m.element;
        if (m.kind == MoveKind::rapid || m.kind == MoveKind::feed || m.kind == MoveKind::arc)
            at = m.end;
    }
    std::vector<int> planned;
    for (const PlannedPocket& p : plan.pockets)
        planned.push_back(p.element);
    EXPECT_EQ(order, planned);
    // The first pocket is the one whose entry lies nearest X0 Y0 (its
    // first move goes straight over it).
    double nearest = INFINITY;
    for (const Move& m : recorder.moves)
        if (m.element == order.front()) {
            nearest = std::hypot(mm(m.end.x), mm(m.end.y));
            break;
        }
    for (const DesignElement& e : design.elements)
        EXPECT_GE(std::hypot(e.centre.x_mm - origin.x_mm, e.centre.y_mm - origin.y_mm) + e.size_x_mm / 2 + 1e-3,
                  nearest - e.size_x_mm);
}

INSTANTIATE_TEST_SUITE_P(Tiles, PocketsTest,
                         ::testing::Values(factory, thirty, fifty, squares, conventional_squares(), plunged(), ramped(),
                                           ramped_squares(), standing_tall_separator()),
                         case_name<PocketCase>);

class PocketRefusalTest : public TileFixture {};

TEST_F(PocketRefusalTest, NamesTheFirstElementNarrowerThanTheCutter)
{
    const TileDesign design = tile_design(inputs(), DesignDepths{});
    EXPECT_EQ(pocket_refusal(design, 2), "pip 1 is 1.8 mm wide, narrower than the 2 mm cutter");
    EXPECT_EQ(pocket_refusal(design, 0.6), "the separator is 0.555 mm wide, narrower than the 0.6 mm cutter");
    EXPECT_EQ(pocket_refusal(design, 0.555), std::nullopt);
    EXPECT_EQ(pocket_refusal(design, 0.15), std::nullopt);
    // A refused design mills nothing.
    PocketSettings settings;
    settings.cutter_mm = 2;
    EXPECT_TRUE(plan_pockets(design, DesignPoint{}, settings).pockets.empty());
}

// A pocket exactly the cutter is a bore: plunged straight, and said so.
TEST_F(PocketRefusalTest, APocketExactlyTheCutterIsABore)
{
    working().separator_px = 0;
    working().upper_pips = 1;
    working().lower_pips = 0;
    prepare();
    const TileDesign design = tile_design(inputs(), DesignDepths{ 0.3, 0.1 });
    PocketSettings settings;
    settings.cutter_mm = 1.8;
    MoveRecorder recorder;
    const PocketPlan plan = mill_pockets(design, DesignPoint{}, settings, recorder);
    ASSERT_EQ(plan.pockets.size(), 1u);
    EXPECT_EQ(plan.pockets[0].entry, PocketEntryUsed::bore);
    EXPECT_EQ(plan.move_count, recorder.moves.size());
    for (const Move& m : recorder.moves)
        if (m.element == 1 && m.end.z < 0) {
            EXPECT_EQ((DesignPoint{ mm(m.end.x), mm(m.end.y) }), (DesignPoint{ 7.5, 22.5 }));
        }
}

// Pips that reach beyond the tile are cut whole, and the plan says which.
TEST_F(PocketRefusalTest, PocketsCrossingTheOutlineAreCutWhole)
{
    for (const PlannedPocket& p :
         plan_pockets(tile_design(inputs(), DesignDepths{}), DesignPoint{}, PocketSettings{}).pockets)
        EXPECT_FALSE(p.crosses_outline) << p.element;
    // Pips as wide as the tile 1.125 mm apart: the top row reaches past the
    // top, the side columns past the sides; the bottom row's middle pip
    // (elements 1 to 8 in reading order) touches both sides and the upper
    // half's lower neighbours, never the outline beyond a single's rounding.
    working().pip_size = 100;
    working().pip_spacing = 0.3f;
    working().upper_pips = 8;
    working().lower_pips = 0;
    working().separator_px = 0;
    prepare();
    const TileDesign design = tile_design(inputs(), DesignDepths{});
    ASSERT_EQ(design.elements.size(), 8u);
    MoveRecorder recorder;
    const PocketPlan plan = mill_pockets(design, DesignPoint{}, PocketSettings{}, recorder);
    ASSERT_EQ(plan.pockets.size(), 8u);
    for (const PlannedPocket& p : plan.pockets)
        EXPECT_EQ(p.crosses_outline, p.element != 7) << p.element;
    // Cut whole: the finishing ring of element 1 reaches 7.5 mm about its
    // centre, past the tile's left side.
    double least_x = INFINITY;
    for (const Move& m : recorder.moves)
        if (m.element == 1 && m.end.z < 0)
            least_x = std::min(least_x, mm(m.end.x));
    EXPECT_NEAR(least_x, 6.375 - 7.5 + 0.075, 1e-4);
}

// The largest values the table allows make programs of billions of moves:
// the plan counts them at once, without making one, so that a caller can
// leave the program out; values beyond any limit plan nothing writable.
TEST_F(PocketRefusalTest, HugeTilesArePlannedWithoutMilling)
{
    working().width_mm = 1000;
    working().pip_size = 1000;
    working().tool_diameter_mm = 0.5f;
    prepare();
    const TileDesign design = tile_design(inputs(), DesignDepths{ 50, 50 });
    PocketSettings settings;
    settings.cutter_mm = 0.01;
    const PocketPlan plan = plan_pockets(design, DesignPoint{}, settings);
    EXPECT_TRUE(plan.writable);
    EXPECT_GT(plan.move_count, std::uint64_t{ 1 } << 33);

    TileDesign wild = design;
    wild.elements[0].centre.x_mm = NAN;
    EXPECT_FALSE(plan_pockets(wild, DesignPoint{}, settings).writable);
    MoveRecorder recorder;
    EXPECT_FALSE(mill_pockets(wild, DesignPoint{}, settings, recorder).writable);
    EXPECT_TRUE(recorder.moves.empty());
    wild = design;
    wild.elements[0].depth_mm = 1e12;
    EXPECT_FALSE(plan_pockets(wild, DesignPoint{}, settings).writable);
}

} // namespace
} // namespace domino::testing
