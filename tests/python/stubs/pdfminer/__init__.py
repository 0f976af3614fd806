"""Test stand-in for the outside `pdfminer` package: only the names kordune uses."""
