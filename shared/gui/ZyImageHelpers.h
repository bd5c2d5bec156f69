#pragma once
// Picture boxes (QLabel showing a pixmap) of the pictures page and the splash preview.
// Main thread only.

class QLabel;

// Fits the box to its picture (ComputeImageFit in ZyHidden.h): a picture larger than the box is
// scaled down with its aspect ratio kept and shown stretched; a smaller one, or none, gets the
// whole box unstretched. The box is made transparent in every case.
void FitImage(QLabel* image, int boxWidth, int boxHeight);
// Removes the picture. Never throws; a failure is logged as "Error clearing picture".
void ClearImage(QLabel* image);
