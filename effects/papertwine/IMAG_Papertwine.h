// The Papertwine effect: the subject in its own colours over a paper collage.
#pragma once

#include "framework/FXBase.h"

class IMAG_Papertwine : public FXBase {
public:
    IMAG_Papertwine();
    ~IMAG_Papertwine() override;
};
