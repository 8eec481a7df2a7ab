// The system metrics the views ask for, fixed so that every machine draws
// the same: a 3-D edge of 2 pixels and a border of 1.
#pragma once

namespace vqplatform {

enum class TSystemMetric { smCxEdge, smCyEdge, smCxBorder, smCyBorder };

constexpr int GetSystemMetrics(TSystemMetric metric) {
    switch (metric) {
        case TSystemMetric::smCxEdge:
        case TSystemMetric::smCyEdge:
            return 2;
        case TSystemMetric::smCxBorder:
        case TSystemMetric::smCyBorder:
            return 1;
    }
    return 0;
}

}  // namespace vqplatform
