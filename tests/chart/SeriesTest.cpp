/*
 * Exercises the chart data model: a CDataSeriesArray hands out series indexes, stores points in
 * them and keeps x and y extents per series and for the whole array, while a CDataSeries sizes its
 * polyline buffer from a capacity. Each test builds its own objects, so no state passes from one
 * test to the next. The cases pin down the edge behaviour: out-of-range series indexes change
 * nothing, non-finite values are stored but stay out of the extents, and Clear goes back to the
 * empty sentinels and changes the generation. Chart-type codes and point copies are checked from a
 * table and a single example.
 */
#include "CDataSeriesArray.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Series, AppendNumbersPointsAndWidensExtents)
{
    CDataSeriesArray data;
    // AddSeries returns each new series' index, counting up from 0. AddPoint returns the point's
    // index within its own series, so the first point of series 0 gets 0.
    EXPECT_EQ(data.AddSeries("a", 0x0000FF), 0);
    EXPECT_EQ(data.AddSeries("b", 0x00FF00), 1);
    EXPECT_EQ(data.AddPoint(CDataPoint(10, 1), 0), 0);
    data.AddPoint(CDataPoint(20, -3), 0);
    data.AddPoint(CDataPoint(5, 7), 1);

    const CDataSeries& a = *data.Series(0);
    ASSERT_EQ(a.Count(), 2);
    EXPECT_EQ(a.Point(1)->m_index, 1);
    EXPECT_EQ(a.Point(1)->m_seriesIndex, 0);
    EXPECT_EQ(a.LastIndex(), 1);
    EXPECT_EQ(data.Series(1)->Point(0)->m_seriesIndex, 1);
    // Series a holds (10,1) and (20,-3), so x runs from 10 to 20 and y from -3 to 1. The array
    // also takes in series b's (5,7), which gives x from 5 to 20 and y from -3 to 7.
    EXPECT_EQ(a.XMin(), 10);
    EXPECT_EQ(a.XMax(), 20);
    EXPECT_EQ(a.YMin(), -3);
    EXPECT_EQ(a.YMax(), 1);
    EXPECT_EQ(data.XMin(), 5);
    EXPECT_EQ(data.XMax(), 20);
    EXPECT_EQ(data.YMin(), -3);
    EXPECT_EQ(data.YMax(), 7);
}

TEST(Series, InvalidIndexesChangeNothing)
{
    CDataSeriesArray data;
    data.AddSeries("a", 0);
    // With one series present, -1 is negative and 1 and 99 are past the end. For each of them
    // AddPoint returns 0, SetSeriesCapacity is ignored and Series gives nullptr.
    for (int series : {-1, 1, 99}) {
        EXPECT_EQ(data.AddPoint(CDataPoint(1, 1), series), 0);
        data.SetSeriesCapacity(series, 10);
        EXPECT_EQ(data.Series(series), nullptr);
    }
    EXPECT_EQ(data.Series(0)->Count(), 0);
    EXPECT_EQ(data.Series(0)->Point(0), nullptr);
    EXPECT_EQ(data.Series(0)->Point(-1), nullptr);
    // No point was ever stored, so the extent is still the empty sentinel.
    EXPECT_EQ(data.XMin(), CDataSeriesArray::kEmptyMin);
}

TEST(Series, NonFiniteValuesDoNotPoisonExtents)
{
    CDataSeriesArray data;
    data.AddSeries("a", 0);
    data.AddPoint(CDataPoint(1, 2), 0);
    // The NaN/infinite point is still counted, but the extents come only from (1,2) and (3,4).
    data.AddPoint(CDataPoint(std::nan(""), INFINITY), 0);
    data.AddPoint(CDataPoint(3, 4), 0);
    EXPECT_EQ(data.Series(0)->Count(), 3);
    EXPECT_EQ(data.XMin(), 1);
    EXPECT_EQ(data.XMax(), 3);
    EXPECT_EQ(data.YMax(), 4);
}

TEST(Series, ClearStartsFromEmptyExtents)
{
    CDataSeriesArray data;
    data.AddSeries("a", 0);
    data.AddPoint(CDataPoint(1, 2), 0);
    const auto generation = data.Generation();
    data.Clear();
    EXPECT_EQ(data.SeriesCount(), 0);
    // Only a change of generation is required, so a caller holding the old value can tell that the
    // data was replaced.
    EXPECT_NE(data.Generation(), generation);
    EXPECT_EQ(data.XMin(), CDataSeriesArray::kEmptyMin);
    EXPECT_EQ(data.XMax(), CDataSeriesArray::kEmptyMax);
    EXPECT_EQ(data.YMin(), CDataSeriesArray::kEmptyMin);
    EXPECT_EQ(data.YMax(), CDataSeriesArray::kEmptyMax);
}

TEST(Series, CapacityBuffersNeverSmallerThanThePoints)
{
    const struct {
        int capacity, points, expectedBuffer;
    } cases[] = {{0, 0, 0},   {0, 5, 5},  {1023, 10, 1023},
                 {4, 10, 10}, {-3, 2, 2}, {2000000000, 3, CDataSeries::kMaxReserved}};
    // The buffer is the larger of the capacity and the point count. A negative capacity acts as 0
    // and a huge one is capped at kMaxReserved. For example, capacity 4 with 10 points gives 10,
    // and capacity 1023 with 10 points gives 1023.
    for (const auto& c : cases) {
        CDataSeries series("s", 0);
        series.SetCapacity(c.capacity);
        for (int i = 0; i < c.points; ++i)
            series.Add(CDataPoint(i, i), 0);
        EXPECT_EQ(int(series.Polyline().size()), c.expectedBuffer) << c.capacity << " / " << c.points;
    }
}

TEST(Series, ChartTypeMapsTimeCodes)
{
    const struct {
        int code, stored, timeCapacity;
    } cases[] = {{1, 1, 0}, {16, 256, 16}, {601, 256, 601}, {17, 512, 16}, {602, 512, 601}, {513, 513, 0}};
    // Codes 16 and 601 are stored as 256 and 17 and 602 as 512, with time capacities of 16 and
    // 601. Codes 1 and 513 are stored as given, with no time capacity. A series added later gets
    // the time capacity as its capacity only when the stored type is from 256 to 512.
    for (const auto& c : cases) {
        CDataSeriesArray data;
        EXPECT_EQ(data.SetChartType(c.code), c.stored) << c.code;
        EXPECT_EQ(data.TimeCapacity(), c.timeCapacity) << c.code;
        data.AddSeries("s", 0);
        EXPECT_EQ(data.Series(0)->Capacity(), c.stored >= 256 && c.stored <= 512 ? c.timeCapacity : 0)
            << c.code;
    }
}

TEST(Series, CopyingAPointLeavesItsRegionsBehind)
{
    CDataPoint p(1.5, 2.5);
    p.m_index = 3;
    p.m_user = 7;
    p.m_hitRegion = QRect(0, 0, 10, 10);
    // The copy keeps the coordinates, index and user value but comes with a null hit region.
    const CDataPoint copy = p;
    EXPECT_EQ(copy.m_x, 1.5);
    EXPECT_EQ(copy.m_index, 3);
    EXPECT_EQ(copy.m_user, 7u);
    EXPECT_TRUE(copy.m_hitRegion.isNull());
}

}  // namespace
