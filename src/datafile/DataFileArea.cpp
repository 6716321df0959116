// keeps the area library non-empty until its sources arrive
