# Installing and packaging runline.
