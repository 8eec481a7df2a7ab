/*
 * Declares a class without data members; its two const methods are defined in separate sources.
 */
#pragma once

class TThing {
public:
    int Size() const;
    int Weight() const;
};
